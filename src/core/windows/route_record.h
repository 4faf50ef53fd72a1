#pragma once

#include "windows/admin_only_file.h"
#include "windows/ip_config.h"

#include <QList>
#include <QString>

namespace qrion {

// The routes this client has added and must take out even when it dies
// before it can (a crash, a forced shutdown): each is written here before
// it is added, exactly as added (destination, prefix, next hop, interface),
// and only a route found here is ever deleted. The record lives where only
// administrators write (AdminOnlyFile): a record another account planted is
// not read, so nothing it names is deleted.
class RouteRecord {
public:
    // The record in `folder`; when empty, AdminOnlyFile::defaultFolder() on
    // Windows, "Quellarion/state" in the user's data folder elsewhere.
    explicit RouteRecord(QString folder = {});

    QList<IpConfig::Route> routes() const;
    void add(const QList<IpConfig::Route> &routes) const;
    void remove(const IpConfig::Route &route) const;
    void replace(const IpConfig::Route &from, const IpConfig::Route &to) const;
    void clear() const;

private:
    void write(const QList<IpConfig::Route> &routes) const;

    AdminOnlyFile m_file;
};

} // namespace qrion
