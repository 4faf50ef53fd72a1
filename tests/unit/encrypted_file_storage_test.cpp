#include "memory_key_store.h"
#include "storage/encrypted_file_storage.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qrion;
using qrion::testing::MemoryKeyStore;
using qrion::testing::runTask;

namespace {

class EncryptedFileStorageTest : public ::testing::Test {
public:
    QTemporaryDir dir;
    QString path = dir.filePath("nested/settings.dat");
    std::shared_ptr<MemoryKeyStore::State> keyState = std::make_shared<MemoryKeyStore::State>();

    std::unique_ptr<EncryptedFileStorage> open()
    {
        return std::make_unique<EncryptedFileStorage>(path, std::make_unique<MemoryKeyStore>(keyState));
    }

    QByteArray fileBytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList setAside() const
    {
        return QDir(dir.filePath("nested")).entryList({"settings.dat.unreadable-*"}, QDir::Files);
    }
};

} // namespace

TEST_F(EncryptedFileStorageTest, ValuesPersistAcrossInstancesAndNeverAppearInPlainText)
{
    {
        auto storage = open();
        runTask(storage->write("account_token", "tok-SECRET-123"));
        runTask(storage->write("subscription_url", "https://sub.example/sub/abcdef"));
        runTask(storage->write("empty", ""));
        runTask(storage->remove("empty"));
        runTask(storage->write("kept_empty", ""));
    }
    const QByteArray bytes = fileBytes();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("QRS1"));
    for (const char *secret : {"tok-SECRET-123", "sub.example", "account_token", "subscription_url"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    auto reopened = open();
    EXPECT_EQ(runTask(reopened->read("account_token")), QString("tok-SECRET-123"));
    EXPECT_EQ(runTask(reopened->read("kept_empty")), QString(""));
    EXPECT_FALSE(runTask(reopened->read("empty")).has_value());
}

TEST_F(EncryptedFileStorageTest, UnreadableFilesAreMovedAsideWithAClearError)
{
    struct Case {
        const char *name;
        std::function<void(EncryptedFileStorageTest &)> spoil;
    };
    const std::vector<Case> cases = {
        {"flipped byte", [](EncryptedFileStorageTest &t) {
             QByteArray bytes = t.fileBytes();
             bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x55);
             QFile f(t.path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(bytes);
         }},
        {"truncated", [](EncryptedFileStorageTest &t) {
             QFile f(t.path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("QRS1short");
         }},
        {"not ours", [](EncryptedFileStorageTest &t) {
             QFile f(t.path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("{\"account_token\":\"plain\"}");
         }},
        {"key lost", [](EncryptedFileStorageTest &t) { t.keyState->key.reset(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &old : setAside())
            QFile::remove(dir.filePath("nested/" + old));
        {
            auto storage = open();
            runTask(storage->write("account_token", "t"));
        }
        c.spoil(*this);
        const QByteArray spoiled = fileBytes();

        auto storage = open();
        try {
            runTask(storage->read("account_token"));
            FAIL() << "an unreadable file must be reported";
        } catch (const StorageError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("settings.dat.unreadable-")) << e.what();
        }
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath("nested/" + aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), spoiled) << "the unreadable file is kept as it was";
        EXPECT_FALSE(QFile::exists(path));

        // The store goes on, empty, and can save again.
        EXPECT_FALSE(runTask(storage->read("account_token")).has_value());
        runTask(storage->write("account_token", "fresh"));
        EXPECT_EQ(runTask(open()->read("account_token")), QString("fresh"));
    }
}

TEST_F(EncryptedFileStorageTest, UnreachableKeyringIsAnErrorThatLeavesTheFileAlone)
{
    {
        auto storage = open();
        runTask(storage->write("account_token", "t"));
    }
    const QByteArray before = fileBytes();
    keyState->unreachable = true;
    auto storage = open();
    EXPECT_THROW(runTask(storage->read("account_token")), StorageError);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(setAside().isEmpty());

    keyState->unreachable = false;
    EXPECT_EQ(runTask(storage->read("account_token")), QString("t")) << "a later call loads again";
}

// An update from a version that kept the key under the bare name: the key
// moves once to the product's own name, and the settings stay.
TEST_F(EncryptedFileStorageTest, AnEarlierVersionsKeyMovesOnceToTheNewName)
{
    {
        auto storage = open();
        runTask(storage->write("account_token", "tok-1"));
    }
    keyState->earlierKey = std::exchange(keyState->key, std::nullopt);
    const QByteArray key = *keyState->earlierKey;

    EXPECT_EQ(runTask(open()->read("account_token")), QString("tok-1"));
    EXPECT_EQ(keyState->key, key);
    EXPECT_FALSE(keyState->earlierKey.has_value());
    EXPECT_TRUE(setAside().isEmpty());
    // From now on the earlier name is not asked.
    const int reads = keyState->earlierReads;
    EXPECT_EQ(runTask(open()->read("account_token")), QString("tok-1"));
    EXPECT_EQ(keyState->earlierReads, reads);
}

// Another program's entry under the bare name is neither read (nothing of
// ours needs it) nor overwritten, nor taken for ours when it does not open
// our file.
TEST_F(EncryptedFileStorageTest, AnotherProgramsEntryOfTheEarlierNameIsLeftAlone)
{
    const QByteArray theirs(32, '\x5a');
    keyState->earlierKey = theirs;
    {
        auto storage = open();
        runTask(storage->write("account_token", "tok-2"));
    }
    EXPECT_EQ(keyState->earlierReads, 0);
    EXPECT_EQ(keyState->earlierKey, theirs);
    EXPECT_NE(keyState->key, theirs);
    EXPECT_EQ(runTask(open()->read("account_token")), QString("tok-2"));
    EXPECT_EQ(keyState->earlierReads, 0);

    // Our key lost: their entry does not open our file, so it is not ours.
    keyState->key.reset();
    auto storage = open();
    EXPECT_THROW(runTask(storage->read("account_token")), StorageError);
    EXPECT_EQ(keyState->earlierKey, theirs);
    EXPECT_NE(keyState->key, theirs);
}
