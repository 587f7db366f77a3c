#pragma once
#include <QString>

class QImage;
class QWidget;

namespace wlqtest {

// Saves what the widget shows as build/png/<name>.png, so a person can look at windows
// and dialogs that the tests opened. Returns the full path written (empty on failure).
QString savePng(QWidget* widget, const QString& name);
// The same with the visible tool-tip windows (hints, balloons at a cell) drawn over it where
// they stand on the screen: they are windows of their own that a grab of the widget misses.
QString savePngWithPopups(QWidget* widget, const QString& name);
// An image drawn by a test (a printed page, say) as build/png/<name>.png.
QString saveImagePng(const QImage& image, const QString& name);

// Page `page` (from 1) of a PDF as build/png/<name>.png, drawn by pdftoppm at 80 dpi.
// Returns the path written; empty (and a test failure) when pdftoppm fails or is missing.
QString pdfPagePng(const QString& pdf, int page, const QString& name);

// A fresh folder for one test under the build folder's tmp tree, removed and made anew;
// it lies below a folder named after the running test case, so parallel cases never share it.
QString freshDir(const QString& name);

} // namespace wlqtest
