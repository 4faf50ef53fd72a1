/*
 * Builds the theme object on the heap, a new one for each create().
 */
#include "app_theme.h"

namespace qrion {

AppTheme *buildAppTheme()
{
    return new AppTheme;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    return buildAppTheme();
}

} // namespace qrion
