/*
 * Represents a navigation target as a plain value: a variant in which each kind of place carries
 * just the data it needs. The static functions build a destination and as<T>() reads it back.
 * Equality covers the kind and its data, and DesktopNavigationHistory relies on it to recognise
 * repeated visits.
 */
#pragma once

#include "library/LibrarySpaceSection.h"
#include "mcp/CustomizationSelection.h"
#include "ui/navigation/TaskHistoryFilter.h"

#include <QUuid>
#include <optional>
#include <variant>

// A place the main window can show.
struct DesktopDestination {
    struct Chat {
        std::optional<QUuid> conversation;
        bool archived = false;
        // The same conversation with a different archived flag is a different place.
        bool operator==(const Chat&) const = default;
    };
    struct Materials {
        LibrarySpaceSection section;
        bool operator==(const Materials&) const = default;
    };
    struct Customize {
        CustomizationSelection selection;
        bool operator==(const Customize&) const = default;
    };
    struct Tasks {
        TaskHistoryFilter filter = TaskHistoryFilter::all;
        bool operator==(const Tasks&) const = default;
    };
    struct Role {
        std::optional<QUuid> role;
        // A Role without an id equals only another Role without one.
        bool operator==(const Role&) const = default;
    };
    struct Project {
        QUuid project;
        bool operator==(const Project&) const = default;
    };
    struct Skins {
        // A place without data still needs this operator, since comparing the variant compares its
        // alternatives; two values of such a type are always equal.
        bool operator==(const Skins&) const = default;
    };
    struct Schedules {
        bool operator==(const Schedules&) const = default;
    };
    struct Review {
        bool operator==(const Review&) const = default;
    };

    // A default-made destination holds the first alternative: a Chat with no conversation, not
    // archived.
    std::variant<Chat, Materials, Customize, Tasks, Role, Project, Skins, Schedules, Review> place;

    static DesktopDestination chat(std::optional<QUuid> id, bool archived) { return {Chat{id, archived}}; }
    static DesktopDestination materials(LibrarySpaceSection section) { return {Materials{section}}; }
    static DesktopDestination customize(CustomizationSelection selection) { return {Customize{selection}}; }
    static DesktopDestination tasks(TaskHistoryFilter filter) { return {Tasks{filter}}; }
    static DesktopDestination role(std::optional<QUuid> id) { return {Role{id}}; }
    static DesktopDestination project(QUuid id) { return {Project{id}}; }
    static DesktopDestination skins() { return {Skins{}}; }
    static DesktopDestination schedules() { return {Schedules{}}; }
    static DesktopDestination review() { return {Review{}}; }

    // Null when another kind is held. The pointer leads into this object, so it must not outlive
    // it or be taken from a temporary.
    template <typename T>
    const T* as() const { return std::get_if<T>(&place); }

    bool operator==(const DesktopDestination&) const = default;
};
