#pragma once

#include "turns/save/OutputContent.h"

#include <QByteArray>

// The bytes of a workbook (.xlsx) or Word document (.docx) the model asked
// for; throws the writers' errors. Not for text content.
QByteArray officeFileBytes(const OutputContent& content);
