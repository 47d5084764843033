/*
 * Checks how conversion results are named and moved into place without overwriting files a run
 * must keep. Pure name helpers are tested first; then renameWithoutReplacing and
 * ResultPlacement::place run against real temporary folders under each NoReplaceWay, with every
 * source registered through protectSource before the first place call. The stage tests cover
 * bringing a result beside its destination and, with StageOptions::treeBase set, making kept-tree
 * folders and naming why that fails. Names here are bytes that need not be text, so writeAt,
 * readAt and removeTreeAt use POSIX calls directly.
 */
#include "batch/result_placement.h"
#include "support/file_actions.h"
#include "support/path_rules.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core_test_support.h"
#include "placement/result_file.h"

namespace pelomar {
namespace {

using placement::NoReplaceWay;

using testing::readFile;
using testing::writeFile;

// folder keeps its trailing separator and baseName drops only the last extension, e.g.
// holiday.photo.jpg gives holiday.photo.
struct NameCase {
    const char* name;
    QByteArray path;
    QByteArray folder;
    QByteArray baseName;
};

// Each row checks that folderOf and baseNameOf split byte names as they are, including folders and
// names that are no text.
TEST(ResultNames, BytesStayBytes) {
    const std::vector<NameCase> cases = {
        {"plain", "/p/a.jpg", "/p/", "a"},
        {"lastDot", "/p/holiday.photo.jpg", "/p/", "holiday.photo"},
        {"leadingDot", "/p/.jpg", "/p/", ".jpg"},
        {"noDot", "photo", "", "photo"},
        {"latin1", "/p/caf\xe9.jpg", "/p/", "caf\xe9"},
        {"latin1Folder", "/\xe9t\xe9/x.JPG", "/\xe9t\xe9/", "x"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(folderOf(c.path), c.folder) << c.name;
        EXPECT_EQ(baseNameOf(c.path), c.baseName) << c.name;
    }
    EXPECT_EQ(cleanNativePath("/out//caf\xe9.png"), QByteArray("/out/caf\xe9.png"));
    // The number goes before the last extension, in parentheses after a space.
    EXPECT_EQ(numberedName("/out/caf\xe9.png", 3), QByteArray("/out/caf\xe9 (3).png"));
    // A long name still gets a short hidden part file beside it.
    EXPECT_EQ(partFileNameIn("/out/").size(),
              QByteArray("/out/.pelomar-0123456789abcdef.part").size());
}

// Each instance runs with one NoReplaceWay; path names a file inside a fresh temporary folder that
// is removed after the test.
class NoReplace : public ::testing::TestWithParam<NoReplaceWay> {
  protected:
    QByteArray path(const char* name) const { return QFile::encodeName(m_dir.filePath(name)); }
    QTemporaryDir m_dir;
};

TEST_P(NoReplace, MovesToAFreeNameAndNeverOverAnother) {
    ASSERT_TRUE(writeFile(QFile::decodeName(path("from")), "result"));
    ASSERT_TRUE(writeFile(QFile::decodeName(path("taken")), "kept"));
    // AT_FDCWD with absolute paths leaves the folder descriptors without effect; the result is an
    // error number, 0 on success.
    const auto rename = [&](const char* from, const char* to) {
        return placement::renameWithoutReplacing(AT_FDCWD, path(from).toStdString(), AT_FDCWD,
                                                 path(to).toStdString(), GetParam());
    };
    // Moving onto an existing name is refused with EEXIST, and both files keep their content.
    EXPECT_EQ(rename("from", "taken"), EEXIST);
    EXPECT_EQ(readFile(QFile::decodeName(path("taken"))), QByteArray("kept"));
    EXPECT_EQ(readFile(QFile::decodeName(path("from"))), QByteArray("result"));
    // A free name succeeds, and the old name is gone afterwards in every way, the hard-link one
    // included.
    EXPECT_EQ(rename("from", "free"), 0);
    EXPECT_EQ(readFile(QFile::decodeName(path("free"))), QByteArray("result"));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(path("from"))));
}

INSTANTIATE_TEST_SUITE_P(Ways, NoReplace,
                         ::testing::Values(NoReplaceWay::Kernel, NoReplaceWay::HardLink,
                                           NoReplaceWay::Placeholder),
                         [](const auto& paramInfo) {
                             // Gives each way a readable test name.
                             switch (paramInfo.param) {
                                 case NoReplaceWay::Kernel:
                                     return std::string("kernel");
                                 case NoReplaceWay::HardLink:
                                     return std::string("hardLink");
                                 case NoReplaceWay::Placeholder:
                                     return std::string("placeholder");
                             }
                             // Reached only for a value outside the three listed.
                             return std::string();
                         });

// One placement after another into a folder: which name each result takes, and what is left of
// the files that were there.
struct Placing {
    // Both relative to the test's temporary folder.
    const char* source;
    const char* destination;
    // The name it lands under, or the reason it cannot.
    const char* expected;
};

// One folder's story: the files present, which of them are protected sources, the placings in
// order and what must survive.
struct PlacementCase {
    const char* name;
    // Files there before (name, content), in the folder A or through L, a link to A.
    std::vector<std::pair<const char*, const char*>> files;
    // Listed sources among them.
    std::vector<const char*> listed;
    std::vector<Placing> placings;
    // Files that must keep their content.
    std::vector<std::pair<const char*, const char*>> kept;
    // Files without their owner's write permission.
    std::vector<const char*> readOnly = {};
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs every PlacementCase under every NoReplaceWay; path and bytes name files inside a fresh
// temporary folder.
class Placement : public ::testing::TestWithParam<std::tuple<PlacementCase, NoReplaceWay>> {
  protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QByteArray bytes(const QString& name) const { return QFile::encodeName(path(name)); }
    QTemporaryDir m_dir;
};

TEST_P(Placement, FileSystemDecidesEachName) {
    // Steps: make A and the link L, write the files, lock the read-only ones, protect the listed
    // sources, then place each result in turn and check where it went.
    const auto& [c, way] = GetParam();
    QDir().mkpath(path("A"));
    // L leads to A: two paths to one folder.
    ASSERT_TRUE(QFile::link(path("A"), path("L")));
    for (const auto& [name, content] : c.files) ASSERT_TRUE(writeFile(path(name), content));
    // Permission is removed only after the files are written, since writeFile could not fill them
    // afterwards.
    for (const char* name : c.readOnly) ASSERT_EQ(::chmod(bytes(name).constData(), 0444), 0);
    ResultPlacement placement;
    // All listed sources are protected before the first placement; identityOf is dereferenced, so
    // each listed file must exist by now.
    for (const char* listed : c.listed) placement.protectSource(*identityOf(bytes(listed)));
    // The way is process-wide state, put back to Kernel once the placings are done so later tests
    // start from it.
    placement::ResultFile::useFirstWay(way);
    int n = 0;
    for (const Placing& p : c.placings) {
        // Each result is a hidden file in A numbered from 1, holding "result of" and its source so
        // the file it lands as can be traced.
        const QString result = QStringLiteral("A/.result-%1").arg(++n);
        ASSERT_TRUE(writeFile(path(result), QByteArray("result of ") + p.source));
        QByteArray placedAt;
        const auto why =
            placement.place(bytes(result), bytes(p.source), bytes(p.destination), &placedAt);
        // A reason means nothing was placed; the leftover result is removed so it cannot be
        // mistaken for a kept file.
        if (why) {
            EXPECT_EQ(*why, QString::fromUtf8(p.expected)) << p.source;
            ::unlink(bytes(result).constData());
            continue;
        }
        // On success placedAt holds the name the result took, and the content proves it is this
        // result.
        EXPECT_EQ(placedAt, bytes(p.expected)) << p.source;
        EXPECT_EQ(readFile(path(p.expected)), QByteArray("result of ") + p.source);
    }
    placement::ResultFile::useFirstWay(NoReplaceWay::Kernel);
    for (const auto& [name, content] : c.kept) EXPECT_EQ(readFile(path(name)), content) << name;
}

// With x.png a listed source, x.jpg's result takes x (2).png and a result aimed at x.png itself is
// refused; through L the second source sees the first's result and numbers. An unlisted x.png or
// a.png from an earlier run is replaced, a source placed twice replaces its own result, and a
// read-only destination stays.
const std::vector<PlacementCase> kPlacementCases = {
    {"listedSourceUnderTheResultsName",
     {{"A/x.jpg", "jpeg"}, {"A/x.png", "a JPEG named .png"}},
     {"A/x.jpg", "A/x.png"},
     {{"A/x.jpg", "A/x.png", "A/x (2).png"},
      {"A/x.png", "A/x.png", "destination is the source file"}},
     {{"A/x.png", "a JPEG named .png"}}},
    {"otherSourceThroughALinkedFolder",
     {{"A/x.jpg", "one"}, {"A/x.jpeg", "two"}},
     {"A/x.jpg", "A/x.jpeg"},
     {{"A/x.jpg", "A/x.png", "A/x.png"}, {"L/x.jpeg", "L/x.png", "L/x (2).png"}},
     {{"A/x.png", "result of A/x.jpg"}}},
    {"fileFromAnEarlierRunIsReplaced",
     {{"A/a.jpg", "a"}, {"A/a.png", "old"}, {"A/a (2).png", "old"}},
     {"A/a.jpg"},
     {{"A/a.jpg", "A/a.png", "A/a.png"}},
     {{"A/a (2).png", "old"}}},
    {"sameSourceAgainReplacesItsOwnResult",
     {{"A/a.jpg", "a"}},
     {"A/a.jpg"},
     {{"A/a.jpg", "A/a.png", "A/a.png"}, {"A/a.jpg", "A/a.png", "A/a.png"}},
     {}},
    {"readOnlyFileIsLeft",
     {{"A/a.jpg", "a"}, {"A/r.png", "kept"}},
     {"A/a.jpg"},
     {{"A/a.jpg", "A/r.png", "destination is read-only"}},
     {{"A/r.png", "kept"}},
     {"A/r.png"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Placement,
                         ::testing::Combine(::testing::ValuesIn(kPlacementCases),
                                            ::testing::Values(NoReplaceWay::Kernel,
                                                              NoReplaceWay::HardLink,
                                                              NoReplaceWay::Placeholder)),
                         [](const auto& paramInfo) {
                             // Name is the case's name, an underscore and the way's enum value as
                             // a number.
                             return std::string(std::get<0>(paramInfo.param).name) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(paramInfo.param)));
                         });

// A disk that ignores case gives one file two names (X.png, x.png); a hard link does the same
// here. The second source's result finds this run's first result under its name and takes the
// next number instead of replacing it.
TEST(PlacementTwoNames, OneFileUnderTwoNamesIsStillThisRunsResult) {
    // A hard link stands in for a disk that ignores case, so the test runs on any file system.
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return QFile::encodeName(dir.filePath(name)); };
    ASSERT_TRUE(writeFile(dir.filePath("X.jpg"), "upper"));
    ASSERT_TRUE(writeFile(dir.filePath("x.jpg"), "lower"));
    ResultPlacement placement;
    placement.protectSource(*identityOf(at("X.jpg")));
    placement.protectSource(*identityOf(at("x.jpg")));
    ASSERT_TRUE(writeFile(dir.filePath(".r1"), "first"));
    ASSERT_FALSE(placement.place(at(".r1"), at("X.jpg"), at("X.png")));
    // The first result now has two names, X.png and x.png.
    ASSERT_EQ(::link(at("X.png").constData(), at("x.png").constData()), 0);
    ASSERT_TRUE(writeFile(dir.filePath(".r2"), "second"));
    QByteArray placedAt;
    // No reason means success; x.png is a name of this run's first result, so the second takes x
    // (2).png instead of replacing it.
    ASSERT_FALSE(placement.place(at(".r2"), at("x.jpg"), at("x.png"), &placedAt));
    EXPECT_EQ(placedAt, at("x (2).png"));
    // The first result keeps its content under X.png.
    EXPECT_EQ(readFile(dir.filePath("X.png")), QByteArray("first"));
}

// A result in a temporary folder on another file system is copied beside its destination under
// a hidden name, and only then takes its own.
TEST(PlacementStage, AcrossFileSystemsTheResultIsCopiedBesideItsDestination) {
    // The temporary folder under /dev/shm is meant to lie on a second file system from the default
    // temporary folder.
    QTemporaryDir other(QStringLiteral("/dev/shm/pelomar-test-XXXXXX"));
    QTemporaryDir dir;
    // Value-initialised so both structures start zeroed before stat fills them.
    struct stat a {
    }, b{};
    // Equal st_dev means one file system, where no copy would be needed, so the test is skipped
    // rather than passing without crossing file systems.
    if (!other.isValid() || ::stat("/dev/shm", &a) != 0 ||
        ::stat(QFile::encodeName(dir.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QByteArray result = QFile::encodeName(other.filePath("temp.png"));
    ASSERT_TRUE(writeFile(other.filePath("temp.png"), "png"));
    ResultPlacement placement;
    // stage brings the result into the destination's folder under a hidden name: the original is
    // gone and staging.file names the copy.
    const Staged staging = placement.stage(result, QFile::encodeName(dir.filePath("a.png")));
    ASSERT_FALSE(staging.failure);
    const QByteArray staged = staging.file;
    EXPECT_EQ(folderOf(staged), QFile::encodeName(dir.path() + "/"));
    EXPECT_FALSE(QFile::exists(other.filePath("temp.png")));
    // The source path does not exist, yet placement succeeds, so place needs no source present for
    // a name that is free.
    ASSERT_FALSE(
        placement.place(staged, "/nowhere/a.jpg", QFile::encodeName(dir.filePath("a.png"))));
    EXPECT_EQ(readFile(dir.filePath("a.png")), QByteArray("png"));
    // Only a.png remains, hidden files included, so the staged copy took its name and left nothing
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"a.png"}));
}

// A destination in a folder that does not exist fails staging with this fixed reason.
TEST(PlacementStage, MissingFolderIsNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("temp.png"), "png"));
    ResultPlacement placement;
    EXPECT_EQ(placement
                  .stage(QFile::encodeName(dir.filePath("temp.png")),
                         QFile::encodeName(dir.filePath("gone/a.png")))
                  .failure,
              QStringLiteral("output folder missing"));
}

// Where a kept tree puts each result: below the root's own name and the folders under it.
struct TreeNameCase {
    const char* name;
    // Empty means the source was added by itself rather than through a folder.
    QByteArray treeRoot;
    QByteArray source;
    QByteArray destination;
};

// A source below its root lands in the output folder under the root's last name and the path below
// it, with the last extension replaced by png. A source not under the root as a whole folder name,
// or a root ending in "." or "..", gives the flat output name; the root "/" keeps the whole path.
TEST(KeptTreeNames, RootNameThenThePathBelowIt) {
    const std::vector<TreeNameCase> cases = {
        {"addedByItself", "", "/in/photos/a.jpg", "/out/a.png"},
        {"topOfTheTree", "/in/photos", "/in/photos/a.jpg", "/out/photos/a.png"},
        {"twoLevelsDown", "/in/photos", "/in/photos/2024/may/a.b.jpeg",
         "/out/photos/2024/may/a.b.png"},
        {"rootWithTrailingSeparator", "/in/photos/", "/in/photos/x/a.jpg", "/out/photos/x/a.png"},
        {"doubledSeparators", "/in//photos", "/in/photos//x/a.jpg", "/out/photos/x/a.png"},
        {"latin1Names", "/in/\xe9t\xe9", "/in/\xe9t\xe9/caf\xe9/\xff.jpg",
         "/out/\xe9t\xe9/caf\xe9/\xff.png"},
        {"fileSystemRoot", "/", "/in/a.jpg", "/out/in/a.png"},
        {"notUnderItsRoot", "/in/photos", "/in/photosmore/a.jpg", "/out/a.png"},
        {"rootNamedDotDotStaysInside", "/in/photos/..", "/in/photos/../x/a.jpg", "/out/a.png"},
        {"rootNamedDotStaysFlat", "/in/.", "/in/./x/a.jpg", "/out/a.png"},
    };
    for (const TreeNameCase& c : cases)
        EXPECT_EQ(keptTreeDestination("/out", c.treeRoot, c.source), c.destination) << c.name;
}

// Files named by their bytes, which need not be text.
bool writeAt(const QByteArray& path, const QByteArray& content) {
    // Makes each parent folder in turn, starting after the leading '/', and accepts folders that
    // already exist.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        if (::mkdir(path.left(slash).constData(), 0777) != 0 && errno != EEXIST) return false;
    // Creates or truncates the file, so writing again replaces the content.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // A short write counts as failure; close is still called and its own failure counts too.
    const bool written = ::write(fd, content.constData(), content.size()) == content.size();
    return ::close(fd) == 0 && written;
}

// Reads to the end or the first error; a file that cannot be opened gives empty bytes, the same as
// an empty file.
QByteArray readAt(const QByteArray& path) {
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, got);
    ::close(fd);
    return content;
}

// Kept trees placed one after another: the folders are made as needed and same names still
// number within one folder.
struct TreePlacing {
    // Relative to the test's input folder; empty for an entry added by itself.
    const char* treeRoot;
    // Relative to the input folder; the file's content is its own path.
    const char* source;
    // Relative to the output folder, or the reason.
    const char* expected;
};

struct TreeCase {
    const char* name;
    // Files (or folders, ending in '/') already in the output folder.
    std::vector<const char*> existing;
    // Placed in order, with every source written and protected before the first placement.
    std::vector<TreePlacing> placings;
};

void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << c.name;
}

// Removes a tree whose names need not be text, which QDir cannot.
void removeTreeAt(const QByteArray& path) {
    ::nftw(
        path.constData(),
        [](const char* file, const struct stat*, int, struct FTW*) { return ::remove(file); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// Runs each TreeCase in a fresh temporary folder holding in, out and elsewhere.
class KeptTree : public ::testing::TestWithParam<TreeCase> {
  protected:
    // Removes the tree by bytes in the destructor body, before m_dir is destroyed and tries its
    // own cleanup.
    ~KeptTree() override { removeTreeAt(QFile::encodeName(m_dir.path())); }
    // Appends the name's raw bytes to the encoded folder, so names that are no text stay exact.
    QByteArray in(const char* name) const {
        return QFile::encodeName(m_dir.filePath("in/")) + name;
    }
    QByteArray out() const { return QFile::encodeName(m_dir.filePath("out")); }
    QTemporaryDir m_dir;
};

TEST_P(KeptTree, FoldersAreMadeAndNamesNumberWithinEach) {
    const TreeCase& c = GetParam();
    QDir().mkpath(m_dir.filePath("out"));
    QDir().mkpath(m_dir.filePath("elsewhere"));
    // A trailing '/' makes a folder holding a file, a trailing '@' makes a symbolic link named
    // without it that leads to elsewhere, anything else a plain file.
    for (const QByteArray name : c.existing) {
        if (name.endsWith('/'))
            ASSERT_TRUE(writeAt(out() + '/' + name + "file", "there before"));
        else if (name.endsWith('@'))
            ASSERT_EQ(::symlink(QFile::encodeName(m_dir.filePath("elsewhere")).constData(),
                                (out() + '/' + name.chopped(1)).constData()),
                      0);
        else
            ASSERT_TRUE(writeAt(out() + '/' + name, "there before"));
    }
    ResultPlacement placement;
    for (const TreePlacing& p : c.placings) {
        ASSERT_TRUE(writeAt(in(p.source), p.source));
        placement.protectSource(*identityOf(in(p.source)));
    }
    int n = 0;
    for (const TreePlacing& p : c.placings) {
        // An empty treeRoot gives an empty root and so a flat destination in the output folder.
        const QByteArray root = *p.treeRoot ? in(p.treeRoot) : QByteArray();
        const QByteArray destination = keptTreeDestination(out(), root, in(p.source));
        const QByteArray result =
            QFile::encodeName(m_dir.filePath(".result-")) + QByteArray::number(++n);
        ASSERT_TRUE(writeAt(result, QByteArray("result of ") + p.source));
        // treeBase marks out as the tree's base: stage makes missing folders below it, but, as a
        // later test shows, never the base itself.
        StageOptions options;
        options.treeBase = out();
        const Staged staged = placement.stage(result, destination, options);
        std::optional<QString> why = staged.failure;
        QByteArray placedAt;
        // place runs only when staging gave no reason; whichever reason comes first is compared
        // with expected.
        if (!why) why = placement.place(staged.file, in(p.source), destination, &placedAt);
        // Expected reasons write the output folder as OUT, replaced here by its real path.
        const QString expected = QString::fromLatin1(p.expected)
                                     .replace(QStringLiteral("OUT"), QFile::decodeName(out()));
        if (why) {
            EXPECT_EQ(*why, expected) << p.source;
            continue;
        }
        EXPECT_EQ(placedAt, out() + '/' + p.expected) << p.source;
        EXPECT_EQ(readAt(placedAt), QByteArray("result of ") + p.source);
    }
    // elsewhere stays empty only if no folder or result was made through the link.
    EXPECT_TRUE(QDir(m_dir.filePath("elsewhere")).isEmpty()) << "a result went through a link";
}

// Numbering is per folder: a tree's a.jpeg numbers beside its a.jpg, while flat entries number
// among themselves in out. Two roots both named photos share OUT/photos. A file named photos fails
// only its own entry, and a link named photos refuses every entry below it while flat entries go
// on.
const std::vector<TreeCase> kTreeCases = {
    {"twoLevelsAndASingleFile",
     {},
     {{"photos", "photos/a.jpg", "photos/a.png"},
      {"photos", "photos/2024/a.jpg", "photos/2024/a.png"},
      {"photos", "photos/2024/may/b.jpg", "photos/2024/may/b.png"},
      {"", "photos/2024/may/c.jpg", "c.png"}}},
    {"sameNameInOneFolderNumbers",
     {},
     {{"photos", "photos/x/a.jpg", "photos/x/a.png"},
      {"photos", "photos/x/a.jpeg", "photos/x/a (2).png"},
      {"", "photos/x/a.JPG", "a.png"},
      {"", "other/a.jpg", "a (2).png"}}},
    {"twoTreesOfOneName",
     {},
     {{"one/photos", "one/photos/a.jpg", "photos/a.png"},
      {"two/photos", "two/photos/a.jpg", "photos/a (2).png"}}},
    {"bytesThatAreNotText",
     {},
     {{"\xe9t\xe9", "\xe9t\xe9/caf\xe9/\xff.jpg", "\xe9t\xe9/caf\xe9/\xff.png"}}},
    {"existingFoldersAreUsed", {"photos/x/"}, {{"photos", "photos/x/a.jpg", "photos/x/a.png"}}},
    {"fileInTheWayFailsThatEntryOnly",
     {"photos"},
     {{"photos", "photos/x/a.jpg", "cannot make the folder OUT/photos: a file is in the way"},
      {"", "photos/x/b.jpg", "b.png"}}},
    // Someone else's link in a shared output folder leads nowhere the user did not choose.
    {"linkInTheTreeIsNotFollowed",
     {"photos@"},
     {{"photos", "photos/a.jpg", "OUT/photos is a symbolic link: not followed"},
      {"photos", "photos/x/b.jpg", "OUT/photos is a symbolic link: not followed"},
      {"", "photos/c.jpg", "c.png"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeptTree, ::testing::ValuesIn(kTreeCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Why a result could not be staged at destination, in a kept tree below out.
std::optional<QString> stagedInto(const QByteArray& out, const QByteArray& destination) {
    QTemporaryDir results;
    const QByteArray result = QFile::encodeName(results.filePath("temp.png"));
    // A reason of its own when the result cannot even be written, so callers see a failure either
    // way.
    if (!writeFile(results.filePath("temp.png"), "png")) return QStringLiteral("no result");
    ResultPlacement placement;
    StageOptions options;
    options.treeBase = out;
    return placement.stage(result, destination, options).failure;
}

TEST(KeptTreeFolders, NameTooLongIsNamed) {
    QTemporaryDir dir;
    const QByteArray out = QFile::encodeName(dir.path());
    // 300 bytes exceeds the 255-byte limit that common Linux file systems set on a single name.
    const QByteArray longName(300, 'x');
    const auto why = stagedInto(out, out + "/a/" + longName + "/b/x.png");
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, QStringLiteral("cannot make the folder ") + dir.path() + "/a/" +
                        QString::fromLatin1(longName) + ": file name too long");
    // Folders above the failing one stay made.
    EXPECT_TRUE(QFileInfo(dir.filePath("a")).isDir());
}

TEST(KeptTreeFolders, FolderWithoutPermissionIsNamed) {
    // Root ignores the missing write permission, so the failure could not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    QTemporaryDir dir;
    const QByteArray out = QFile::encodeName(dir.path());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("locked")));
    // 0555 keeps the folder readable but not writable, so making x inside it fails.
    ASSERT_EQ(::chmod((out + "/locked").constData(), 0555), 0);
    const auto why = stagedInto(out, out + "/locked/x/y/z.png");
    ::chmod((out + "/locked").constData(), 0755);
    ASSERT_TRUE(why);
    // The failing folder is the first one below locked; only the prefix is checked, since the
    // system's error text follows the colon.
    EXPECT_TRUE(why->startsWith(QStringLiteral("cannot make the folder ") + dir.path() +
                                QStringLiteral("/locked/x: ")))
        << why->toStdString();
}

// The output folder itself is never made: its absence is the run's own report.
TEST(KeptTreeFolders, MissingOutputFolderIsLeftToTheRun) {
    QTemporaryDir dir;
    const QByteArray out = QFile::encodeName(dir.filePath("gone"));
    // The tree's base is missing, so staging reports the plain missing-folder reason rather than
    // trying to make it.
    EXPECT_EQ(stagedInto(out, out + "/photos/x/a.png"), QStringLiteral("output folder missing"));
    EXPECT_FALSE(QFile::exists(dir.filePath("gone")));
}

}  // namespace
}  // namespace pelomar
