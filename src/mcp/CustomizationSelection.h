#pragma once

#include <QUuid>

// The page of the customization desk: a configured server's page or one of the fixed pages.
struct CustomizationSelection {
    enum class Kind { server, catalog, skills, drive, browser, chrome };

    Kind kind = Kind::catalog;
    QUuid serverID;  // only for server

    static CustomizationSelection server(const QUuid& id) { return {Kind::server, id}; }
    static CustomizationSelection catalog() { return {Kind::catalog, {}}; }
    static CustomizationSelection skills() { return {Kind::skills, {}}; }
    static CustomizationSelection drive() { return {Kind::drive, {}}; }
    static CustomizationSelection browser() { return {Kind::browser, {}}; }
    static CustomizationSelection chrome() { return {Kind::chrome, {}}; }

    bool operator==(const CustomizationSelection& other) const
    {
        return kind == other.kind && (kind != Kind::server || serverID == other.serverID);
    }
};
