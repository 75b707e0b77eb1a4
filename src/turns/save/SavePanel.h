#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The save panel of model-produced files: the user picks where a file goes.
// The window supplies it; without one every save that needs it ends as if
// the panel was cancelled.
class SavePanel {
public:
    virtual ~SavePanel() = default;
    // Opens the panel with suggestedName filled in and the button "保存";
    // the chosen file path, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> choose(QString suggestedName) = 0;
};
