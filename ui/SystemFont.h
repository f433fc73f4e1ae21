#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

// The system's fonts as the window and its dialogs draw with them. Where the system's own face
// is missing, the font engine draws an unrelated face in its place: Wine without Windows' fonts
// draws "MS Shell Dlg" and "Courier New" in a proportional serif face, which breaks the dialog
// units and the log's columns. There a face the program is tested and pictured with stands in,
// at the same size. One implementation per platform, chosen by the build: on Windows
// (SystemFontWin.cpp) the stand-in applies, never over a face that is present (Segoe UI stays);
// elsewhere (SystemFontPosix.cpp) the desktop's font configuration settles every name and is
// left alone. Used on the window thread, after the application object exists.
namespace system_font {

// The faces that stand in for a missing one, in order of preference.
inline const QStringList kSansFaces = {QStringLiteral("DejaVu Sans"),
                                       QStringLiteral("Liberation Sans")};
inline const QStringList kFixedFaces = {QStringLiteral("DejaVu Sans Mono"),
                                        QStringLiteral("Liberation Mono")};

// The system's font of that type, in a face that is drawn as itself.
QFont Of(QFontDatabase::SystemFont type);

// Gives the application the system's general font in a face drawn as itself.
void SettleApplicationFont();

// wanted when its face is present; otherwise wanted in the first of faces that is, keeping its
// size and weight; wanted when none is.
QFont Drawable(const QFont& wanted, const QStringList& faces);

}  // namespace system_font
