#pragma once

#include "files/LandingRule.h"
#include "files/LocalFileOperation.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace LocalFiles {

// What a card-less file tool call would land in the working folder top, as
// landingrule judges it: the file written (content when known; an edit
// counts as writing any text), the folder made with its missing parents, or
// the tree copied from source. One text per refusal, "<path>（<why>）", the
// path relative to top; empty when the call may go without a card.
QStringList landingRefusals(Operation operation, const QString& top, const QString& target,
                            const std::optional<QString>& content = std::nullopt, const QString& source = {});

}  // namespace LocalFiles
