#pragma once

#include "provider/ModelChoice.h"
#include "studio/records/StudioCrossReview.h"

#include <QString>

// Reads a reviewing model's answer: bracketed tag lines or a JSON object.
namespace reviewanswer {

// The verdict record of the answer, stamped now. Throws WorkspaceError
// "副模型未返回审查说明，请重新审查。" when no review text is left.
StudioCrossReview parse(const QString& answer, const ModelChoice& reviewer);

}  // namespace reviewanswer
