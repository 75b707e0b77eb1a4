#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class Workspace;

// Takes the scan of the working folders the selected conversation's card-less
// runs would get ahead, on a thread, while the access mode is the scoped one:
// as it is made, and when the selection, the mode or the folders change
// (confinedcommand::warmFolders, once per folders while their scan is kept).
class ConfinedScanAhead : public QObject {
    Q_OBJECT

public:
    explicit ConfinedScanAhead(Workspace& workspace, QObject* parent = nullptr);

    // The folders a turn of the selected conversation works in now, as its tools get them.
    static QStringList selectedFolders(const Workspace& workspace);

private:
    void look();

    Workspace& m_workspace;
    QTimer m_timer;
    QStringList m_last;  // the folders last warmed, in the scoped mode
};
