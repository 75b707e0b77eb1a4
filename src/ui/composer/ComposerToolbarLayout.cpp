/*
 * Compares the toolbar's width with a set of thresholds, most of them wider with studio context.
 * The number of rows is settled first, since two rows use their own rules for the compact forms.
 */
#include "ui/composer/ComposerToolbarLayout.h"

ComposerToolbarLayout ComposerToolbarLayout::make(double width, bool studioContext, InterfaceLayout layout, bool busy)
{
    const double dense = studioContext ? 540 : 505;
    const double compact = studioContext ? 470 : 450;
    const double contextLabel = layout == InterfaceLayout::daily ? 760 : 540;
    const double rowLimit = studioContext ? 440 : 412;
    ComposerToolbarLayout result;
    // At 430 the toolbar needs two rows with studio context (limit 440) but one without (412),
    // unless busy raises the limit to 520.
    result.twoRows = width < rowLimit || (busy && width < 520);
    result.contextCompact = width < contextLabel;
    if (result.twoRows) {
        result.spacing = 4;
        result.modelCompact = true;
        result.collaborationCompact = width < 395;
        result.actionsCompact = width < dense;
        result.actionsDense = false;
        return result;
    }
    result.spacing = width < dense ? 1 : 4;
    result.modelCompact = width < dense;
    result.collaborationCompact = width < compact || busy;
    result.actionsCompact = width < compact;
    result.actionsDense = width < dense;
    return result;
}
