# cmake -DCHECK=<CheckLayers.cmake> -DLAYERS="<the build's layers>" -DWORK=<scratch folder> -P CheckLayersCases.cmake
# Runs the layering check over small made-up trees, one per case, and fails
# when the check passes a tree that reaches up or rejects one that does not.
cmake_minimum_required(VERSION 3.20)

if(NOT CHECK OR NOT LAYERS OR NOT WORK)
  message(FATAL_ERROR "CheckLayersCases: CHECK, LAYERS and WORK are required")
endif()

set(failures "")

# case(<name> LAYERS <units> [EXCEPTIONS <file>><target> ...] FILES <path>=<included path>|... ...
#      EXPECT pass|fail [MATCH <regex>])
# Each FILES entry makes src/<path> with one `#include` line per included path;
# every included path that is itself below src/ is made too (empty).
function(case name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPECT;MATCH" "LAYERS;EXCEPTIONS;FILES")
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS arg_FILES)
    string(FIND "${entry}" "=" split)
    if(split EQUAL -1)
      set(path "${entry}")
      set(included "")
    else()
      string(SUBSTRING "${entry}" 0 ${split} path)
      math(EXPR rest "${split} + 1")
      string(SUBSTRING "${entry}" ${rest} -1 included)
      string(REPLACE "|" ";" included "${included}")
    endif()
    set(text "")
    foreach(target IN LISTS included)
      string(APPEND text "#include \"${target}\"\n")
      if(NOT EXISTS "${root}/src/${target}")
        file(WRITE "${root}/src/${target}" "")
      endif()
    endforeach()
    file(WRITE "${root}/src/${path}" "${text}")
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} "-DLAYERS=${arg_LAYERS}" "-DEXCEPTIONS=${arg_EXCEPTIONS}" -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
  if(result EQUAL 0)
    set(outcome pass)
  else()
    set(outcome fail)
  endif()
  if(NOT outcome STREQUAL arg_EXPECT)
    string(APPEND failures "\n  ${name}: expected ${arg_EXPECT}, the check gave ${outcome}:\n${output}")
  elseif(arg_MATCH AND NOT output MATCHES "${arg_MATCH}")
    string(APPEND failures "\n  ${name}: the check's report does not say \"${arg_MATCH}\":\n${output}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(small base store ui/kit ui/roles ui/chat ui/window ui/app)

case(downward_includes_pass LAYERS ${small}
  FILES "ui/chat/Row.cpp=ui/roles/Avatar.h|ui/kit/Palette.h|store/Workspace.h"
        "ui/window/View.cpp=ui/chat/Row.h|ui/roles/Avatar.h"
        "ui/app/App.cpp=ui/window/View.h"
  EXPECT pass)
case(an_area_including_the_window_fails LAYERS ${small}
  FILES "ui/roles/Page.cpp=ui/window/View.h"
  EXPECT fail MATCH "src/ui/roles/Page.cpp \\(ui/roles\\) includes ui/window/View.h \\(ui/window, a later layer\\)")
case(the_kit_including_an_area_fails LAYERS ${small}
  FILES "ui/kit/Button.h=ui/chat/Row.h"
  EXPECT fail MATCH "src/ui/kit/Button.h \\(ui/kit\\) includes ui/chat/Row.h")
case(an_area_including_a_later_area_fails LAYERS ${small}
  FILES "ui/roles/Avatar.cpp=ui/chat/Row.h"
  EXPECT fail MATCH "src/ui/roles/Avatar.cpp \\(ui/roles\\) includes ui/chat/Row.h")
case(the_window_including_the_app_fails LAYERS ${small}
  FILES "ui/window/View.cpp=ui/app/App.h"
  EXPECT fail MATCH "src/ui/window/View.cpp \\(ui/window\\) includes ui/app/App.h")
case(a_core_folder_including_ui_fails LAYERS ${small}
  FILES "store/Workspace.cpp=ui/kit/Palette.h"
  EXPECT fail MATCH "src/store/Workspace.cpp \\(store\\) includes ui/kit/Palette.h")
case(a_listed_exception_passes LAYERS ${small}
  EXCEPTIONS "ui/roles/Avatar.cpp>ui/chat/Row.h"
  FILES "ui/roles/Avatar.cpp=ui/chat/Row.h"
  EXPECT pass)
case(an_exception_covers_only_its_own_include LAYERS ${small}
  EXCEPTIONS "ui/roles/Avatar.cpp>ui/chat/Row.h"
  FILES "ui/roles/Avatar.cpp=ui/chat/Row.h|ui/chat/List.h" "ui/roles/Page.cpp=ui/chat/Row.h"
  EXPECT fail MATCH "src/ui/roles/Avatar.cpp \\(ui/roles\\) includes ui/chat/List.h.*src/ui/roles/Page.cpp")
case(a_stale_exception_fails LAYERS ${small}
  EXCEPTIONS "ui/roles/Avatar.cpp>ui/chat/Row.h"
  FILES "ui/roles/Avatar.cpp=ui/kit/Palette.h" "ui/chat/Row.h"
  EXPECT fail MATCH "ui/roles/Avatar.cpp>ui/chat/Row.h: a known exception that no longer reaches up")
case(a_ui_folder_outside_the_layers_fails LAYERS ${small}
  FILES "ui/loose/Thing.cpp=ui/kit/Palette.h"
  EXPECT fail MATCH "src/ui/loose/Thing.cpp: its folder is not in the layers")
# The build's own order: an area page that reaches for the main window again is caught.
case(the_build_order_catches_an_area_including_the_window LAYERS ${LAYERS}
  FILES "ui/roles/RolesArea.cpp=ui/window/DesktopView.h|ui/kit/ModuleHost.h"
  EXPECT fail MATCH "src/ui/roles/RolesArea.cpp \\(ui/roles\\) includes ui/window/DesktopView.h")
case(the_build_order_keeps_the_kit_below_every_area LAYERS ${LAYERS}
  FILES "ui/kit/ModuleRegistry.cpp=ui/customize/CustomizeHost.h"
  EXPECT fail MATCH "src/ui/kit/ModuleRegistry.cpp \\(ui/kit\\) includes ui/customize/CustomizeHost.h")
case(the_build_order_lets_the_window_host_the_areas LAYERS ${LAYERS}
  FILES "ui/window/DesktopModuleHost.h=ui/roles/RolesHost.h|ui/customize/CustomizeHost.h|ui/kit/ModuleHost.h"
        "ui/app/AppWiring.cpp=ui/window/DesktopView.h|ui/roles/RolesArea.h"
  EXPECT pass)

# The rooms of projects/: the child runner, then the app's git, then the confined runs, then the tools.
case(the_build_order_keeps_the_app_git_below_the_confined_runs LAYERS ${LAYERS}
  FILES "projects/git/ProjectGit.cpp=confined/ConfinedCommand.h"
  EXPECT fail MATCH "src/projects/git/ProjectGit.cpp \\(projects/git\\) includes confined/ConfinedCommand.h \\(confined, a later layer\\)")
case(the_build_order_keeps_the_runner_below_the_app_git LAYERS ${LAYERS}
  FILES "projects/process/ProjectProcess.cpp=projects/git/GitRunner.h"
  EXPECT fail MATCH "src/projects/process/ProjectProcess.cpp \\(projects/process\\) includes projects/git/GitRunner.h")
case(the_build_order_keeps_the_confined_runs_below_the_tools LAYERS ${LAYERS}
  FILES "confined/LayerApply.cpp=projects/ProjectAction.h"
  EXPECT fail MATCH "src/confined/LayerApply.cpp \\(confined\\) includes projects/ProjectAction.h \\(projects, a later layer\\)")
case(the_build_order_keeps_the_app_git_below_the_tools LAYERS ${LAYERS}
  FILES "projects/git/RepositoryGuards.cpp=projects/ProjectOverview.h"
  EXPECT fail MATCH "src/projects/git/RepositoryGuards.cpp \\(projects/git\\) includes projects/ProjectOverview.h")
case(the_build_order_lets_each_room_use_the_ones_below LAYERS ${LAYERS}
  FILES "projects/ProjectAction.cpp=confined/ConfinedCommand.h|projects/git/ProjectGit.h|projects/process/ProjectProcess.h"
        "confined/ConfinedCommand.cpp=projects/git/RepositoryGuards.h|projects/process/ProjectProcess.h"
        "projects/git/ProjectGit.cpp=projects/process/ConfinementProbe.h"
        "store/AppliedFileSteps.h=confined/ConfinedCommand.h"
  EXPECT pass)

if(failures)
  message(FATAL_ERROR "The layering check went wrong:${failures}")
endif()
message(STATUS "The layering check holds over every case")
