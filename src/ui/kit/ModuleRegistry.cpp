/*
 * Maps areas to page and sidebar factories and holds one opener for the review sheet; the create
 * calls run what is stored and give nullptr where nothing is.
 */
#include "ui/kit/ModuleRegistry.h"

void ModuleRegistry::add(Area area, Factory factory)
{
    // Adding an area again replaces its earlier factory.
    m_factories[area] = std::move(factory);
}

void ModuleRegistry::remove(Area area)
{
    m_factories.erase(area);
    m_sidebars.erase(area);
}

void ModuleRegistry::addSidebar(Area area, Factory factory)
{
    m_sidebars[area] = std::move(factory);
}

QWidget* ModuleRegistry::createSidebar(Area area, ModuleHost& host, QWidget* parent) const
{
    const auto found = m_sidebars.find(area);
    return found == m_sidebars.end() ? nullptr : found->second(host, parent);
}

bool ModuleRegistry::has(Area area) const
{
    // The chat counts as present without a factory, so create can still return nullptr for it.
    return area == Area::chat || m_factories.count(area) > 0;
}

QWidget* ModuleRegistry::create(Area area, ModuleHost& host, QWidget* parent) const
{
    const auto found = m_factories.find(area);
    return found == m_factories.end() ? nullptr : found->second(host, parent);
}

QWidget* ModuleRegistry::openReviewSheet(ModuleHost& host, const QString& folder) const
{
    return m_reviewSheet ? m_reviewSheet(host, folder) : nullptr;
}
