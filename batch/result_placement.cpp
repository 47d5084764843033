/*
 * Moves a converter's finished result beside its destination and gives it its final name there.
 * stage() opens the destination folder through one FolderWalk per base folder, which is cached and
 * may be null, and renames the result into that folder under a fresh part-file name, copying it
 * instead when it sits on another file system. stage() also remembers the folder and walk under
 * the part file's shown path. place() then takes that part file, reserves a name for the source
 * with the shared placement, and either places the part file or removes it. syncWritten() asks
 * each opened walk to sync its written folders; the free helpers build reasons, destinations and
 * numbered names.
 */
#include "batch/result_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QList>
#include <cerrno>
#include <cstdio>

#include "batch/converter_messages.h"
#include "filelist/file_entry.h"
#include "placement/result_file.h"
#include "placement/source_record.h"
#include "support/path_rules.h"

namespace pelomar {

namespace {

// The cross-file-system copy reads and writes in pieces of this size, checking for a stop before
// each piece and calling afterCopyChunk after it.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// What a newly created file gets: the converter may have made its result private to us.
mode_t newFileMode() {
    // umask can only be read by setting it, so it is set to 0 and restored at once; the static
    // keeps this to the first call.
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    // With a umask of 022 this gives 0666 & ~022 = 0644.
    return 0666 & ~mask;
}

QString systemReason(int error) {
    return qt_error_string(error);
}

QString cannotWrite(int error) {
    return runFailureReason(RunFailure::DestinationNotWritable, systemReason(error));
}

// Keeps a lone "/" as it is: "/out//" becomes "/out", but "/" stays "/".
QByteArray withoutTrailingSeparators(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

// A path without a slash gives lastIndexOf -1, so the whole path is the name.
QByteArray fileNameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Gives the file open on fd its time; the reason when the file system refuses.
std::optional<QString> setModificationTime(int fd, const StageOptions& options) {
    // Callers call this only when modificationTime holds a value.
    const timespec& time = *options.modificationTime;
    int error = 0;
    // A setFileTime hook, when set, replaces futimens and returns an error number, 0 for success.
    if (options.setFileTime) {
        error = options.setFileTime(fd, time);
    } else {
        // UTIME_OMIT leaves the access time as it is; only the modification time is set.
        const timespec times[2] = {{0, UTIME_OMIT}, time};
        error = ::futimens(fd, times) == 0 ? 0 : errno;
    }
    if (error == 0) return std::nullopt;
    return systemReason(error);
}

// Copies from into a new file part in folderFd, chunk by chunk; the error, or 0.
int copyInto(int from, int folderFd, const std::string& part, const StageOptions& options) {
    // O_EXCL makes a taken name fail with EEXIST, which stage() answers with a new part name.
    const int to = ::openat(folderFd, part.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, newFileMode());
    if (to < 0) return errno;
    std::vector<char> buffer(kCopyChunk);
    int error = 0;
    for (;;) {
        // A stop is therefore seen before the next read, so at most one more chunk is written.
        if (options.cancel && options.cancel->load()) {
            error = ECANCELED;
            break;
        }
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0) break;
        // Short writes are continued until the whole chunk read is written.
        for (ssize_t done = 0; done < got;) {
            const ssize_t n =
                ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = errno;
                // This only leaves the write loop; the check after it ends the copy.
                break;
            }
            done += n;
        }
        if (error) break;
        if (options.afterCopyChunk) options.afterCopyChunk();
    }
    // A failing close counts only when nothing failed before it, so the first error is kept.
    if (::close(to) != 0 && !error) error = errno;
    // On any failure, a stop included, the partial copy is removed, so the caller never finds a
    // part file from a failed copy.
    if (error) ::unlinkat(folderFd, part.c_str(), 0);
    return error;
}

}  // namespace

QString folderProblemReason(const placement::FolderProblem& problem) {
    using Kind = placement::FolderProblem::Kind;
    const QString shown = shownTextOf(QByteArray::fromStdString(problem.shown));
    const QString system =
        shownTextOf(QByteArray::fromStdString(placement::describeError(problem.error)));
    switch (problem.kind) {
        case Kind::None:
            // No problem gives an empty reason.
            return {};
        case Kind::NoOutputFolder:
            return runFailureReason(RunFailure::OutputFolderMissing);
        case Kind::CannotOpen:
            return QCoreApplication::translate("Run", "%1: %2").arg(shown, system);
        case Kind::NameNotKept:
            return QCoreApplication::translate("Run", "%1: not a folder name that can be kept")
                .arg(shown);
        case Kind::CannotMake:
            return QCoreApplication::translate("Run", "cannot make the folder %1: %2")
                .arg(shown, system);
        case Kind::SymbolicLink:
            return QCoreApplication::translate("Run", "%1 is a symbolic link: not followed")
                .arg(shown);
        case Kind::FileInTheWay:
            return QCoreApplication::translate("Run",
                                               "cannot make the folder %1: a file is in the way")
                .arg(shown);
        case Kind::CannotSaveNames:
            return QCoreApplication::translate("Run",
                                               "cannot save the folder's new names to disk: %1")
                .arg(system);
    }
    // Reached only for a kind outside the enum.
    return {};
}

// stat follows links, so the identity is that of the file a link leads to; an empty path or a
// failed stat gives none.
std::optional<FileIdentity> identityOf(const QByteArray& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

QByteArray folderOf(const QByteArray& path) {
    return folderPart(path);
}

QByteArray baseNameOf(const QByteArray& path) {
    return stripExtension(fileNamePart(path));
}

// Example: output "/out", tree root "/src/photos", source "/src/photos/a/b/c.raw" gives
// "/out/photos/a/b/" plus the base name with ".png". A source outside the root gives the flat
// "/out/" plus that name.
QByteArray keptTreeDestination(const QByteArray& outputFolder, const QByteArray& treeRoot,
                               const QByteArray& source) {
    const QByteArray fileName = baseNameOf(source) + ".png";
    const QByteArray flat = outputFolder + '/' + fileName;
    if (treeRoot.isEmpty()) return flat;
    const QByteArray root = withoutTrailingSeparators(cleanNativePath(treeRoot));
    // For the root "/", which stays "/", this avoids a "//" prefix.
    const QByteArray rootWithSeparator = root.endsWith('/') ? root : root + '/';
    const QByteArray path = cleanNativePath(source);
    // The separator keeps "/src/photos2/x" from counting as inside "/src/photos".
    if (!path.startsWith(rootWithSeparator)) return flat;

    // The root's own name first ("/" has none), then each folder below it.
    QList<QByteArray> folders{root.mid(root.lastIndexOf('/') + 1)};
    const QList<QByteArray> below = path.mid(rootWithSeparator.size()).split('/');
    // The last element is the file name itself, so only the folders below the root are kept.
    folders.append(below.mid(0, below.size() - 1));
    QByteArray destination = outputFolder;
    for (const QByteArray& folder : folders) {
        if (folder.isEmpty()) continue;
        // Such a name would make the destination leave or repeat the tree, so the flat destination
        // is used.
        if (folder == "." || folder == "..") return flat;
        destination += '/' + folder;
    }
    return destination + '/' + fileName;
}

QByteArray numberedName(const QByteArray& destination, int n) {
    // For n = 2 the destination's base name gets " (2).png" in the destination's folder.
    return folderOf(destination) + baseNameOf(destination) + " (" + QByteArray::number(n) + ").png";
}

// Any choice other than Skip or Number becomes Replace; read-only files are always kept.
ResultPlacement::ResultPlacement(ExistingPng existing)
    : m_shared({existing == ExistingPng::Skip     ? placement::Existing::Skip
                : existing == ExistingPng::Number ? placement::Existing::Number
                                                  : placement::Existing::Replace,
                /*keepReadOnlyFiles=*/true}) {}

ResultPlacement::~ResultPlacement() = default;

void ResultPlacement::protectSource(const FileIdentity& source) {
    m_shared.addSource(placement::FileId{source.device, source.inode});
}

// A base that fails to open is cached as null, so later results into it fail at once without
// opening it again.
placement::FolderWalk* ResultPlacement::walkOf(const QByteArray& base) {
    auto known = m_walks.find(base);
    if (known == m_walks.end()) {
        auto walk = std::make_unique<placement::FolderWalk>();
        std::string problem;
        if (!walk->openBase(base.toStdString(), &problem)) walk.reset();
        known = m_walks.emplace(base, std::move(walk)).first;
    }
    return known->second.get();
}

const placement::Folder* ResultPlacement::folderFor(const QByteArray& destination,
                                                    const QByteArray& treeBase, QString* why,
                                                    bool make, placement::FolderWalk** walkOut) {
    // The destination's folder is cleaned, and the walk's base is the tree base when one is given,
    // else that folder itself.
    const QByteArray folder = withoutTrailingSeparators(cleanNativePath(folderOf(destination)));
    const QByteArray base =
        treeBase.isEmpty() ? folder : withoutTrailingSeparators(cleanNativePath(treeBase));
    placement::FolderWalk* walk = destination.isEmpty() ? nullptr : walkOf(base);
    // An empty destination or an unopenable base both count as a missing output folder.
    if (!walk) {
        *why = runFailureReason(RunFailure::OutputFolderMissing);
        return nullptr;
    }
    placement::FolderNames names;
    // Example: base "/out" and folder "/out/photos/a" give the names "photos" and "a"; a base of
    // "/" uses "/" as the prefix.
    if (folder != base) {
        const QByteArray prefix = base == "/" ? base : base + '/';
        // A folder not below its base is refused rather than walked to.
        if (!folder.startsWith(prefix)) {
            *why = runFailureReason(RunFailure::OutputFolderMissing);
            return nullptr;
        }
        for (const QByteArray& name : folder.mid(prefix.size()).split('/'))
            if (!name.isEmpty()) names.push_back(name.toStdString());
    }
    placement::FolderProblem problem;
    // With make false, as alreadyDone passes, folders that do not exist are not created.
    const placement::Folder* opened = walk->folderBelow(names, make, &problem);
    if (!opened) *why = folderProblemReason(problem);
    // The walk is handed back even when the folder could not be opened.
    if (walkOut) *walkOut = walk;
    return opened;
}

namespace {

// The source as the placement knows it: its identity and its record as it is now.
placement::Source sourceOf(const QByteArray& source) {
    // The identity is filled only when stat succeeds; the record falls back to one holding just
    // the path.
    placement::Source from;
    if (const auto id = identityOf(source)) from.id = {id->device, id->inode};
    from.record = placement::recordOfSource(source.toStdString())
                      .value_or(placement::SourceRecord{source.toStdString()});
    return from;
}

}  // namespace

// True only when the destination folder already exists and the shared placement reports this
// source as done there.
bool ResultPlacement::alreadyDone(const QByteArray& source, const QByteArray& destination,
                                  const QByteArray& treeBase) {
    QString why;
    const placement::Folder* folder = folderFor(destination, treeBase, &why, false);
    return folder &&
           m_shared.reserve(sourceOf(source), *folder, fileNameOf(destination).toStdString()).done;
}

Staged ResultPlacement::stage(const QByteArray& result, const QByteArray& destination,
                              const StageOptions& options) {
    Staged staged;
    QString why;
    placement::FolderWalk* walk = nullptr;
    const placement::Folder* folder = folderFor(destination, options.treeBase, &why, true, &walk);
    if (!folder) {
        staged.failure = why;
        return staged;
    }
    // O_NOFOLLOW refuses a link in the result's place, which is then reported as unreadable.
    const placement::UniqueFd source(
        ::open(result.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!source) {
        staged.failure = runFailureReason(RunFailure::ResultUnreadable, systemReason(errno));
        return staged;
    }
    ::fchmod(source.get(), newFileMode());
    // A file system that refuses times (some shares, FAT for some users) still gets the PNG.
    if (options.modificationTime) staged.dateNotKept = setModificationTime(source.get(), options);
    const QByteArray shownFolder = QByteArray::fromStdString(folder->shown);
    // The part file is noted as on disk before it is made and noted again as gone once it is known
    // not to be there.
    const auto note = [&](const QByteArray& file, bool onDisk) {
        if (options.partFile) options.partFile(file, onDisk);
    };
    // Only a taken part name (EEXIST) leads to another try; after ten taken names the failure is
    // EEXIST.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string part = placement::newPartFileName();
        const QByteArray partPath = shownFolder + '/' + QByteArray::fromStdString(part);
        note(partPath, true);
        int error = placement::renameWithoutReplacing(AT_FDCWD, result.toStdString(),
                                                      folder->fd.get(), part);
        if (error == EXDEV) {
            // Another file system: a copy beside the destination, which takes the time too.
            error = copyInto(source.get(), folder->fd.get(), part, options);
            if (error == 0) {
                ::unlink(result.constData());
                // The copy's writes gave it a new time, so it is set again, unless setting it on
                // the result already failed.
                if (options.modificationTime && !staged.dateNotKept) {
                    const placement::UniqueFd copy(::openat(folder->fd.get(), part.c_str(),
                                                            O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
                    staged.dateNotKept =
                        copy ? setModificationTime(copy.get(), options) : systemReason(errno);
                }
            } else if (error == ECANCELED) {
                note(partPath, false);
                staged.failure = QStringLiteral("stopped");
                return staged;
            }
        }
        if (error == 0) {
            staged.file = partPath;
            // place() finds the folder and walk again by this shown path.
            m_staged[partPath] = {folder, walk};
            return staged;
        }
        note(partPath, false);
        if (error == EEXIST) continue;
        // The folder was opened at the run's first result into it; it may have gone since.
        struct stat info {};
        // An open folder with no links left was removed after it was opened, so this is reported
        // as a missing output folder, not a write failure.
        if (error == ENOENT && ::fstat(folder->fd.get(), &info) == 0 && info.st_nlink == 0)
            staged.failure = runFailureReason(RunFailure::OutputFolderMissing);
        else
            staged.failure = cannotWrite(error);
        return staged;
    }
    staged.failure = cannotWrite(EEXIST);
    return staged;
}

std::optional<QString> ResultPlacement::place(const QByteArray& staged, const QByteArray& source,
                                              const QByteArray& destination, QByteArray* placedAt,
                                              bool whole) {
    const placement::Folder* folder = nullptr;
    placement::FolderWalk* walk = nullptr;
    // The entry is erased, so the same staging is looked up only once.
    if (auto known = m_staged.find(staged); known != m_staged.end()) {
        std::tie(folder, walk) = known->second;
        m_staged.erase(known);
    } else {
        // A result that was put beside its destination by other means.
        QString why;
        // Without a tree base the walk's base is the destination's own folder.
        folder = folderFor(destination, {}, &why, true, &walk);
        if (!folder) return why;
    }
    placement::ResultFile file;
    if (const int error = file.adopt(folder->fd.get(), fileNameOf(staged).toStdString());
        error != 0)
        return cannotWrite(error);

    placement::Source from = sourceOf(source);
    // whole sets whether the source's record is marked complete.
    from.record.complete = whole;
    const std::string name = fileNameOf(destination).toStdString();
    const auto placedName = [&](const std::string& taken) {
        if (placedAt)
            *placedAt =
                QByteArray::fromStdString(folder->shown) + '/' + QByteArray::fromStdString(taken);
    };
    // NoFreeName and None fall through to the reason for a taken name.
    const auto reasonOf = [](placement::Failure failure, int error) -> QString {
        switch (failure) {
            case placement::Failure::IsTheSource:
                return runFailureReason(RunFailure::DestinationIsSource);
            case placement::Failure::ReadOnly:
                return runFailureReason(RunFailure::DestinationReadOnly);
            case placement::Failure::CannotWrite:
                return cannotWrite(error);
            case placement::Failure::NoFreeName:
            case placement::Failure::None:
                break;
        }
        return cannotWrite(EEXIST);
    };

    const placement::Reservation reservation = m_shared.reserve(from, *folder, name);
    // A refused reservation drops the part file, both from the ResultFile and from the folder.
    if (reservation.why != placement::Failure::None) {
        file.discard();
        ::unlinkat(folder->fd.get(), fileNameOf(staged).constData(), 0);
        return reasonOf(reservation.why, 0);
    }
    // Done: the source is already placed here, so the new copy is removed, yet placedAt still
    // reports the reserved name and this counts as success.
    if (reservation.done) {
        file.discard();
        ::unlinkat(folder->fd.get(), fileNameOf(staged).constData(), 0);
        placedName(reservation.reserved);
        return std::nullopt;
    }
    const placement::Placed placed = m_shared.place(file, reservation, from, *walk);
    if (placed.kind == placement::Placed::Kind::Failed) {
        ::unlinkat(folder->fd.get(), fileNameOf(staged).constData(), 0);
        return reasonOf(placed.why, placed.error);
    }
    // Only a result actually written counts in m_written; other kinds that are not failures still
    // report their name.
    if (placed.kind == placement::Placed::Kind::Placed) ++m_written;
    placedName(placed.name);
    return std::nullopt;
}

std::optional<QString> ResultPlacement::syncWritten() {
    // Null walks, bases that never opened, are skipped; the first folder that fails to sync ends
    // the loop with its reason.
    for (auto& [base, walk] : m_walks) {
        if (!walk) continue;
        if (const placement::FolderProblem failure = walk->syncWrittenFolders();
            failure.kind != placement::FolderProblem::Kind::None)
            return folderProblemReason(failure);
    }
    return std::nullopt;
}

}  // namespace pelomar
