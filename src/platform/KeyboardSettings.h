#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// The desktop's keyboard or input-method settings, where voice input of an
// input method is switched on.
namespace keyboardsettings {

struct Program {
    QString path;
    QStringList arguments;
    bool operator==(const Program&) const = default;
};

// The configuration tool of the input method in use (fcitx5, IBus), else
// GNOME's keyboard panel, else the first of those that is installed; none
// when none is. Programs are looked up on the environment's PATH.
std::optional<Program> find(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Starts the program on its own; false when it could not be started.
bool open(const Program& program);

}  // namespace keyboardsettings
