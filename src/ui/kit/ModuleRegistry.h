#pragma once

#include "store/Area.h"

#include <QString>
#include <functional>
#include <map>

class ModuleHost;
class QWidget;

// The module pages other subsystems provide: each registers a factory
// for its area when it exists; the rail and the workspace menu offer only the
// modules registered here (the chat is always there).
class ModuleRegistry {
public:
    using Factory = std::function<QWidget*(ModuleHost& host, QWidget* parent)>;

    void add(Area area, Factory factory);
    // The sidebar content of the module (library, customization, roles).
    void addSidebar(Area area, Factory factory);
    QWidget* createSidebar(Area area, ModuleHost& host, QWidget* parent) const;
    void remove(Area area);
    bool has(Area area) const;
    // A fresh page for the area, or nullptr when none is registered.
    QWidget* create(Area area, ModuleHost& host, QWidget* parent) const;

    // The git review sheet over the window for a folder, registered with the review desk.
    using SheetOpener = std::function<QWidget*(ModuleHost& host, const QString& folder)>;
    void setReviewSheet(SheetOpener opener) { m_reviewSheet = std::move(opener); }
    bool hasReviewSheet() const { return static_cast<bool>(m_reviewSheet); }
    // The open sheet, or nullptr when none is registered.
    QWidget* openReviewSheet(ModuleHost& host, const QString& folder) const;

private:
    std::map<Area, Factory> m_factories;
    std::map<Area, Factory> m_sidebars;
    SheetOpener m_reviewSheet;
};
