// The instrument swing scan of the two swing pointing modes.
#include "drawglwidget.h"

// The scan's axes move once the swing scan is in place; until then the swing
// modes point the instrument without an offset.
void drawGLWidget::compSwing() {}

void drawGLWidget::setSwingParameters_slot(SpiceInt /*period*/, SpiceDouble /*udMin*/, SpiceDouble /*udMax*/,
                                           SpiceDouble /*udRate*/, SpiceDouble /*lrMin*/, SpiceDouble /*lrMax*/,
                                           SpiceDouble /*lrRate*/, SpiceDouble /*rotMin*/, SpiceDouble /*rotMax*/,
                                           SpiceDouble /*rotRate*/)
{
}
