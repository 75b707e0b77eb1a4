#pragma once

#include "store/OutputFile.h"
#include "ui/live/TurnChangedFilesCard.h"

// The delivered files a reply lists: every output except those that only
// repeat a file of the changed-files card. Spreadsheets and files inherited
// by a forked conversation are always listed.
QList<OutputFile> listedDeliveries(const QList<OutputFile>& outputs, const QList<TurnChangedFile>& changed);
