/*
 * Holds the look of the application as plain members with initial values, which QML reads through
 * properties bound straight to them. The properties are CONSTANT, so a binding reads a value and
 * is not told of later changes; a member changed at run time would leave the screens as they were.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qrion {

// Colour roles and shapes of the dark theme, read by every screen as
// `AppTheme.<role>`.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor muted MEMBER muted CONSTANT)
    Q_PROPERTY(QColor snackBar MEMBER snackBar CONSTANT)
    Q_PROPERTY(QColor onSnackBar MEMBER onSnackBar CONSTANT)
    Q_PROPERTY(int cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(int buttonRadius MEMBER buttonRadius CONSTANT)
    Q_PROPERTY(int outlinedButtonHeight MEMBER outlinedButtonHeight CONSTANT)
    Q_PROPERTY(int outlinedButtonFontSize MEMBER outlinedButtonFontSize CONSTANT)
    Q_PROPERTY(int dialogRadius MEMBER dialogRadius CONSTANT)
    Q_PROPERTY(int sheetRadius MEMBER sheetRadius CONSTANT)
    Q_PROPERTY(int appBarTitleSize MEMBER appBarTitleSize CONSTANT)
    Q_PROPERTY(int outlineWidth MEMBER outlineWidth CONSTANT)
    Q_PROPERTY(int themeAnimationMs MEMBER themeAnimationMs CONSTANT)

public:
    // The engine may construct the singleton directly, so the roles are the
    // members' initial values rather than something create() fills in.
    static AppTheme *create(QQmlEngine *, QJSEngine *);

    // Red, green and blue in that order, with alpha left at its default of 255: these three
    // numbers make the opaque #22D3BE.
    QColor primary{0x22, 0xD3, 0xBE};
    // Has to stay declared above secondaryContainer, which copies it: members are initialised in
    // declaration order, so the other way round would read a colour not yet constructed.
    QColor secondary{0x22, 0xD3, 0xBE};
    QColor onPrimary{0x06, 0x23, 0x1F};
    // Unset roles fall back to their base colour.
    QColor secondaryContainer = secondary;
    QColor error{0xF8, 0x71, 0x71};
    QColor onError{0x2A, 0x0A, 0x0A};
    QColor surface{0x1A, 0x33, 0x57};
    QColor onSurface{0xE6, 0xED, 0xF5};
    QColor outline{0x29, 0x4C, 0x79};
    QColor background{0x12, 0x2E, 0x52};
    QColor muted{0x8D, 0xA2, 0xBD};
    QColor snackBar{0x21, 0x40, 0x6C};
    // The same value as onSurface but set separately, so a change to one does not reach the other.
    QColor onSnackBar{0xE6, 0xED, 0xF5};
    int cardRadius = 24;
    int buttonRadius = 18;
    int outlinedButtonHeight = 52;
    int outlinedButtonFontSize = 15;
    int dialogRadius = 24;
    int sheetRadius = 28;
    int appBarTitleSize = 18;
    int outlineWidth = 1;
    int themeAnimationMs = 200;
};

// The new object has no parent, so a direct caller has to give it an owner. What create() returns
// goes to the QML engine, which owns a singleton unless told otherwise.
AppTheme *buildAppTheme();

} // namespace qrion
