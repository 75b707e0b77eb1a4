/*
 * Ties the name of each studio scenario to the function that runs it; the list is built anew per
 * call, and moving a row changes the running order.
 */
#include "smoke/StudioScenarios.h"

#include "smoke/ProjectEditScenario.h"
#include "smoke/SmokeScenarios.h"
#include "smoke/WeatherScenario.h"

namespace LiveStudioSmoke {

QList<StudioScenario> studioScenarios()
{
    return {
        {pelicanName, &pelicanScenario},
        {QStringLiteral("weather_multiturn"), &weatherScenario},
        {quickQuestionName, &quickQuestionScenario},
        {QStringLiteral("project_edit_and_settings"), &projectEditScenario},
    };
}

}  // namespace LiveStudioSmoke
