/*
 * Sorts a file's earlier text by its size in UTF-8 bytes, so that a long text is held only as one
 * digest per line.
 */
#include "trace/FileBaseline.h"

#include "trace/OperationCodePreview.h"

FileBaseline FileBaseline::from(const std::optional<QString>& previous)
{
    FileBaseline baseline;
    if (!previous)
        return baseline;
    if (previous->toUtf8().size() <= maxTextBytes) {
        baseline.kind = Kind::existing;
        baseline.text = *previous;
        return baseline;
    }
    baseline.kind = Kind::oversized;
    baseline.lineDigests = OperationCodePreview::lineDigests(*previous);
    return baseline;
}
