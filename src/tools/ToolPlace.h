#pragma once

// Where a family stands in the fixed chain of name tests: the first family
// (in this order) whose test holds runs the call.
enum class ToolPlace {
    webLookup,
    chromeTabs,
    pluginConnection,
    driveSearch,
    shell,  // bind_project_directory ... run_saved_project_command
    project,
    windowText,
    mcp,
    localFiles,
    desktop,
    inAppBrowser,
    artifactSaves,
};

// The places of the fixed catalogue order; a schema is offered at its slot.
enum class ToolSlot {
    artifactSaves,
    chromeTabs,        // with includeBrowser and the Chrome manifest installed
    inAppBrowser,      // with includeBrowser and the browser plugin connected
    workingFolder,     // bind_project_directory
    projectInspection,  // inspect_project, search_project_text
    shell,             // run_command, manage_background_command
    terminal,          // read_terminal_output, with a folder
    savedCommands,     // run_saved_project_command, with a folder
    localFiles,
    desktop,           // with includeDesktop
    windowText,        // with includeDesktop
    projectActions,    // with a folder
    driveSearch,
    pluginConnection,
    mcp,               // with includeMCP
};
