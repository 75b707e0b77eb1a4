/*
 * Saves content produced in a run to a file and records the result on that run. A save settles the
 * target folder from the given directory and the access mode, asks for approval where the mode
 * calls for it, then writes and records. Without a folder the user picks the place in a panel.
 * Name and extension are checked before anything else, and cancellation is checked once more right
 * before the write.
 */
#include "turns/save/ModelFileSaver.h"

#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "platform/UserFolders.h"
#include "projects/git/RepositoryGuards.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolHost.h"
#include "trace/OperationCodePreview.h"
#include "turns/save/OutputFileName.h"
#include "turns/save/OutputFileWriter.h"
#include "turns/save/SavePanel.h"

#include <QFileInfo>

namespace {

bool isPage(const QString& extension)
{
    return extension == u"html" || extension == u"htm" || extension == u"svg";
}

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is the name.
QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

}  // namespace

ModelFileSaver::ModelFileSaver(ToolHost& host, Services services) : m_host(host), m_services(std::move(services)) {}

QCoro::Task<SavedOutput> ModelFileSaver::save(RunContext context, QString name, OutputContent content,
                                              std::optional<QString> directory, Access mode, QUuid conversation,
                                              bool uniqueName)
{
    if (!outputfilename::isValid(name, content.kind))
        throw WorkspaceError(outputfilename::refusal(content.kind));
    const QString extension = outputfilename::extension(name);

    // Fresh means an existing file is not to be replaced. It holds for every save without a given
    // directory, even if uniqueName is false.
    bool fresh = uniqueName || !directory;
    std::optional<QString> folder;
    // With no directory, scoped access sends pages to the conversation's artifact folder and full
    // access uses the projects or downloads folder. What is left, such as a scoped "notes.txt" or
    // any file under ask, has no folder and goes to the panel.
    if (directory) {
        folder = *directory;
    } else if (mode == Access::scoped && isPage(extension) && !LocalFiles::sensitive(u'/' + name)) {
        folder = artifactFolder(conversation);
    } else if (mode == Access::full) {
        folder = m_host.workspace().smokeProjectsDirectory();
        if (!folder)
            folder = downloads();
    }

    QString target;
    bool exists = false;
    LocalFiles::NewFileLanding landing;  // a card-less new file in the working folder, judged and written in one turn
    if (folder) {
        target = *folder + u'/' + name;
        // A fresh save counts as not existing even if the name is taken, so it is never announced
        // as a replacement.
        exists = !fresh && QFileInfo::exists(target);
        std::optional<QString> action;
        QString shown = target;
        // Replacing needs approval in every mode but full; a new file needs it here only under
        // ask.
        if (exists && mode != Access::full)
            action = QStringLiteral("替换文件");
        else if (!exists && mode == Access::ask)
            action = QStringLiteral("新建文件");
        if (!action && mode == Access::scoped && directory) {
            const CancellationToken cancellation = context.cancellation;
            landing = co_await LocalFiles::newFileLanding(
                target, directory, {},
                content.kind == OutputContent::Kind::text ? std::optional<QString>(content.text) : std::nullopt,
                [cancellation](QString top, QStringList nested) {
                    return repositoryguards::read(std::move(top), std::move(nested), cancellation);
                },
                cancellation);
            // Refused reasons do not end the save. They turn it into one that needs approval, with
            // the reasons listed under the path.
            if (!landing.refused.isEmpty()) {
                action = QStringLiteral("新建文件");
                shown += QStringLiteral("\n\n未经批准不能写入：") + landing.refused.join(QStringLiteral("、"));
            }
        }
        // The result of allow is not read, so a denial can stop the save only by throwing.
        if (action)
            co_await m_host.allow(context, *action, shown, icon);
    } else {
        target = co_await chooseInPanel(context, name);
        fresh = true;
    }

    // Nothing is awaited from here to the end, so no cancellation or other task on this thread can
    // come between this check and the write.
    context.cancellation.throwIfCancelled();
    const QByteArray data = bytes(content);
    const bool readPrevious = content.kind == OutputContent::Kind::text;
    const outputfilewriter::Written written = outputfilewriter::write(target, data, exists, fresh, readPrevious);

    recordWrite(context, written.path, content, written.previous, conversation);
    co_return SavedOutput{written.path, written.replaced};
}

QCoro::Task<QString> ModelFileSaver::chooseInPanel(RunContext context, QString name)
{
    const QString action = QStringLiteral("选择保存位置");
    co_await m_host.allow(context, action, name, icon);
    std::optional<QString> chosen;
    if (m_services.panel)
        chosen = co_await m_services.panel->choose(name);
    if (!chosen || chosen->isEmpty())
        throw WorkspaceError(QStringLiteral("未选择保存位置。"));
    const QString requested = outputfilename::extension(name);
    // The content was checked against the extension of the suggested name, so "a.html" may be
    // renamed to "b.html" but not to "b.txt".
    if (outputfilename::extension(nameOf(*chosen)) != requested)
        throw WorkspaceError(QStringLiteral("请保留 .") + requested + QStringLiteral(" 后缀。"));
    co_return *chosen;
}

QString ModelFileSaver::artifactFolder(const QUuid& conversation) const
{
    const QString folder = m_host.artifactFolder(conversation);
    // A path that resolves to something else is rejected before any folder is created, so nothing
    // is made behind a link.
    if (LocalFiles::resolved(folder) != folder)
        throw WorkspaceError(QStringLiteral("作品目录不可使用符号链接。"));
    LocalFiles::createFolders(folder);
    return folder;
}

std::optional<QString> ModelFileSaver::downloads() const
{
    if (m_services.downloadsFolder)
        return m_services.downloadsFolder();
    const QString folder = userfolders::downloads();
    // None here leaves the caller without a folder, which leads to the panel instead of an error.
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

QByteArray ModelFileSaver::bytes(const OutputContent& content) const
{
    if (content.kind == OutputContent::Kind::text)
        return content.text.toUtf8();
    if (!m_services.officeFile)
        throw WorkspaceError(ToolDispatcher::unsupported);
    return m_services.officeFile(content);
}

void ModelFileSaver::recordWrite(const RunContext& context, const QString& path, const OutputContent& content,
                                 const std::optional<QString>& previous, const QUuid& conversation)
{
    // The run's operation is updated only when it carries a code preview; the output record and
    // the run's status at the end are written in either case.
    if (std::optional<ChatOperation> operation = m_host.runOperation(context); operation && operation->codePreview) {
        if (content.kind == OutputContent::Kind::text && !OperationCodePreview::isSensitivePath(path)) {
            QString resolved = path;
            // If the path cannot be resolved, the snapshot uses it as given: the file is already
            // written, so this must not fail the save.
            try {
                resolved = LocalFiles::resolved(path);
            } catch (const std::exception&) {
            }
            operation->codePreview = m_host.snapshotAfterWrite(context, resolved, previous, content.text);
        } else {
            // Other kinds of content and sensitive paths lose their preview, so their text does
            // not stay in the run's record.
            operation->codePreview.reset();
        }
        operation->state = ChatOperation::State::applied;
        m_host.setRunOperation(context, std::move(operation));
    }
    m_host.recordOutput(context, path, conversation);
    m_host.updateRun(context, runstatus::running, QStringLiteral("已保存 ") + nameOf(path));
}
