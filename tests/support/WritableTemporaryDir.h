#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>

namespace testsupport {

// Gives the owner write, read and search permission again on every folder
// under path (path's own included), without following links: a test's folder
// that holds folders closed to writes can then be removed by an ordinary user.
void restoreWritePermission(const QString& path);

// A temporary folder removed, as QTemporaryDir removes it, once its folders
// were opened to their owner again.
class WritableTemporaryDir : public QTemporaryDir {
public:
    using QTemporaryDir::QTemporaryDir;
    WritableTemporaryDir(const WritableTemporaryDir&) = delete;
    WritableTemporaryDir& operator=(const WritableTemporaryDir&) = delete;
    ~WritableTemporaryDir()
    {
        if (isValid() && autoRemove())
            restoreWritePermission(path());
    }
};

// The app's state folder of a test that runs confined commands: the layers'
// removals, queued on the global thread pool after a run, end before it goes.
class LayerStateDir : public WritableTemporaryDir {
public:
    using WritableTemporaryDir::WritableTemporaryDir;
    LayerStateDir(const LayerStateDir&) = delete;
    LayerStateDir& operator=(const LayerStateDir&) = delete;
    ~LayerStateDir() { QThreadPool::globalInstance()->waitForDone(); }
};

}  // namespace testsupport
