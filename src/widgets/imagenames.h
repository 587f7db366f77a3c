#pragma once
// Which drawing every window and every main-window action shows. The drawings live, by the
// same names, in each icon set of Icons.db3 (tools/wlq-icondb/icons/<n>-<set>/<Name>.svg) and
// set 0 is built into the program. A window takes its image list from here (ImagesOf), so
// the test over this table sees every name any window uses; a new window adds its line.
#include <QSize>
#include <QString>
#include <QStringList>

class QObject;

#include <initializer_list>
#include <vector>

namespace wlq {

struct ImageUse {
    const char* user;                // window class ("TFLogFenster") or action name ("Action_RZTDateiOpen")
    std::vector<const char*> images; // in the order the window numbers them
};

// Every user, in alphabetical order of its name.
const std::vector<ImageUse>& ImageTable();

// The images of one user in its order; empty for a user not in the table.
QStringList ImagesOf(const QString& user);
// The (first) image of an action; '' when it has none.
QString ImageOf(const QString& user);
// Every image name the table holds, sorted, each once.
QStringList AllImageNames();

class SvgImageList;
// A window's image list, named "img" + user, holding the user's images with their
// designed-in drawings; styling the window puts the chosen icon set on them.
SvgImageList* CreateWindowImages(QObject* window, const QString& user, const QSize& size = QSize(16, 16));

} // namespace wlq
