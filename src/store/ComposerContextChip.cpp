/*
 * Builds context chips and derives their texts from the kind. The kind decides which fields count:
 * an anchor for code, or run, slot and patch for a draft, while the remaining kinds carry no data.
 * The id is the chip's identity when the composer replaces or removes one, and the other texts are
 * for display.
 */
#include "store/ComposerContextChip.h"

#include "base/Json.h"

ComposerContextChip ComposerContextChip::codeAnchor(CodeSelectionAnchor anchor)
{
    ComposerContextChip chip;
    chip.kind = Kind::codeAnchor;
    chip.anchor = std::move(anchor);
    return chip;
}

ComposerContextChip ComposerContextChip::draftPatch(const QUuid& run, QString slot, QString patch)
{
    ComposerContextChip chip;
    chip.kind = Kind::draftPatch;
    chip.run = run;
    chip.slot = std::move(slot);
    chip.patch = std::move(patch);
    return chip;
}

// Ids must differ between chips that may stand side by side. The cited code and the patch text are
// not part of them, so a chip with newer content keeps its id.
QString ComposerContextChip::id() const
{
    switch (kind) {
    case Kind::codeAnchor:
        return QStringLiteral("source:") + QString::number(anchor.line.value_or(0)) + u':' + anchor.path;
    case Kind::draftPatch:
        return QStringLiteral("draft:") + json::idString(run) + u':' + slot;
    case Kind::gitDiff:
        // The last three kinds have constant ids, so adding one again replaces it.
        return QStringLiteral("git");
    case Kind::recentVerification:
        return QStringLiteral("verification");
    case Kind::changedFiles:
        return QStringLiteral("changes");
    }
    return {};
}

QString ComposerContextChip::title() const
{
    switch (kind) {
    case Kind::codeAnchor:
        if (!anchor.line)
            return anchor.path;
        return anchor.path.section(u'/', -1) + QStringLiteral(" : 第 ") + QString::number(*anchor.line) +
               QStringLiteral(" 行");
    case Kind::draftPatch:
        return slot + QStringLiteral(" 稿 · 变更");
    case Kind::gitDiff:
        return QStringLiteral("Git 未提交改动");
    case Kind::recentVerification:
        return QStringLiteral("最近运行/测试输出");
    case Kind::changedFiles:
        return QStringLiteral("本轮变更文件");
    }
    return {};
}

QString ComposerContextChip::symbol() const
{
    switch (kind) {
    case Kind::codeAnchor:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case Kind::draftPatch:
        return QStringLiteral("rectangle.split.2x1");
    case Kind::gitDiff:
        return QStringLiteral("arrow.triangle.branch");
    case Kind::recentVerification:
        return QStringLiteral("terminal");
    case Kind::changedFiles:
        return QStringLiteral("square.stack");
    }
    return {};
}

// The fixed kinds have a longer wording of their own here; chips tied to code or a draft break out
// of the switch and use title().
QString ComposerContextChip::shortcut() const
{
    switch (kind) {
    case Kind::gitDiff:
        return QStringLiteral("当前 Git 未提交改动");
    case Kind::recentVerification:
        return QStringLiteral("最近一次运行/测试输出");
    case Kind::changedFiles:
        return QStringLiteral("本轮已变更文件");
    case Kind::codeAnchor:
    case Kind::draftPatch:
        break;
    }
    return title();
}
