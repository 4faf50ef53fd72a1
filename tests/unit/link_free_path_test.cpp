#include "platform/link_free_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qrion;

TEST(LinkFreePath, RefusesALinkInPlaceOfTheFileOrAFolderOnItsWay)
{
    QTemporaryDir dir;
    const QDir base(dir.path());
    ASSERT_TRUE(base.mkpath("own/logs"));
    ASSERT_TRUE(base.mkpath("victim"));
    QFile victim(base.filePath("victim/system.dat"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.close();
    // Links another program of the user could make.
    ASSERT_TRUE(QFile::link(base.filePath("victim/system.dat"), base.filePath("own/settings.json")));
    ASSERT_TRUE(QFile::link(base.filePath("victim"), base.filePath("own/instance")));
    ASSERT_TRUE(QFile::link(base.filePath("own"), base.filePath("alias")));

    const QString own = base.filePath("own");
    struct Case {
        const char *name;
        QString root;
        QString path;
        bool holds;
    };
    const Case cases[] = {
        {"a plain file", own, own + "/logs/quellarion.log", true},
        {"a file not made yet", own, own + "/logs/new.log", true},
        {"the folder itself", own, own, true},
        {"a link to another file", own, own + "/settings.json", false},
        {"a file behind a folder link", own, own + "/instance/system.dat", false},
        {"a new file behind a folder link", own, own + "/instance/new", false},
        {"outside the folder", own, base.filePath("victim/system.dat"), false},
        {"the folder reached through a link", base.filePath("alias"), base.filePath("alias/logs/quellarion.log"),
         false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkFreePath::holds(c.root, c.path), c.holds) << c.name;
}
