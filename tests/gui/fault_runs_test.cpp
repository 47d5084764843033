// The conversion run on the real window when things go wrong around it: folders and files that
// vanish or may not be written, a full disk, a converter that crashes, lies or hangs. Each run
// must lose nothing the user had, leave nothing behind in the temporary folder or at a
// destination, and name every file it could not convert.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <QBuffer>
#include <QElapsedTimer>

#include "tests/gui/run_test_support.h"

namespace pelomar::testing {
namespace {

// Core files of a converter that is meant to crash would land in the test's working folder.
class NoCoreDumps {
  public:
    NoCoreDumps() {
        ::getrlimit(RLIMIT_CORE, &m_saved);
        rlimit none = m_saved;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreDumps() { ::setrlimit(RLIMIT_CORE, &m_saved); }

  private:
    rlimit m_saved{};
};

// A small file system of its own, so that writes into it run out of space.
class TmpfsMount {
  public:
    TmpfsMount(const QString& folder, qint64 sizeBytes) : m_folder(folder) {
        QDir().mkpath(folder);
        if (::geteuid() != 0) {
            m_problem = "mounting a small tmpfs needs root";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            m_problem = std::string("this machine does not allow mounting a tmpfs: ") +
                        std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~TmpfsMount() {
        if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& problem() const { return m_problem; }

  private:
    QString m_folder;
    bool m_mounted = false;
    std::string m_problem;
};

class FaultRuns : public RunFixture {
  protected:
    // The folder holds exactly these names, and every PNG among them is whole.
    ::testing::AssertionResult holdsOnlyWholeResults(const QString& folder,
                                                     const QStringList& names) {
        const QStringList found = filesIn(folder);
        if (found != names)
            return ::testing::AssertionFailure()
                   << folder.toStdString() << " holds " << found.join(", ").toStdString();
        for (const QString& name : found)
            if (name.endsWith(".png") && !isCompletePng(folder + "/" + name))
                return ::testing::AssertionFailure() << name.toStdString() << " is not whole";
        return ::testing::AssertionSuccess();
    }

    // A PNG the user already has at a destination; answers its bytes.
    static QByteArray userPng(const QString& file, Qt::GlobalColor colour) {
        QImage image(5, 3, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(file, "PNG"));
        return fileBytes(file);
    }

    static QString summary(int attempted, const QStringList& failures) {
        return QStringLiteral("Done.\n\n%1 of %2 files could not be converted:\n")
                   .arg(failures.size())
                   .arg(attempted) +
               failures.join('\n');
    }
};

// The output folder vanishes while the second file is converted: the first result went with
// it, the second is named, and the run creates no folder of its own at that place.
TEST_F(FaultRuns, OutputFolderRemovedDuringTheRun) {
    // One at a time, the first result is in place when the second file starts.
    setJobs("1");
    startRunForm();
    addEntries({makeJpeg("src/a.jpg"), makeJpeg("src/b.jpg")});
    chooseOutputFolder(out);
    DuringRun removeFolder([&] {
        if (progressBarOf(*m_form)->text() != QStringLiteral("Processing: b.jpg")) return false;
        EXPECT_TRUE(QDir(out).removeRecursively());
        return true;
    });

    clickStart();

    EXPECT_TRUE(removeFolder.done());
    EXPECT_EQ(messages(), std::vector<QString>({summary(2, {"b.jpg: output folder missing"})}));
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// A destination file without write permission is left as it was, byte for byte and mode for
// mode, even for root, and is named; the next file is converted.
TEST_F(FaultRuns, ReadOnlyDestinationFileIsLeftUntouched) {
    startRunForm();
    const QString kept = out + "/a.png";
    const QByteArray keptBytes = userPng(kept, Qt::red);
    ASSERT_TRUE(
        QFile::setPermissions(kept, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString b = makeJpeg("src/b.jpg");
    addEntries({makeJpeg("src/a.jpg"), b});
    chooseOutputFolder(out);

    clickStart();

    EXPECT_EQ(messages(), std::vector<QString>({summary(2, {"a.jpg: destination is read-only"})}));
    EXPECT_EQ(fileBytes(kept), keptBytes);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_TRUE(holdsOnlyWholeResults(out, {"a.png", "b.png"}));
    EXPECT_TRUE(samePixels(out + "/b.png", b));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// A folder that may not be written: the result is named with the system's reason and no part
// file is left in the folder.
TEST_F(FaultRuns, ReadOnlyDestinationFolderIsNamed) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder all the same";
    startRunForm();
    addEntries({makeJpeg("src/a.jpg")});
    chooseOutputFolder(out);
    ASSERT_TRUE(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));

    clickStart();

    QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(messages(), std::vector<QString>({summary(
                              1, {"a.jpg: destination cannot be written: Permission denied"})}));
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// A listed source that is deleted before its turn is named as missing; the other is converted.
TEST_F(FaultRuns, SourceDeletedAfterItWasListed) {
    startRunForm();
    const QString a = makeJpeg("src/a.jpg");
    const QString b = makeJpeg("src/b.jpg");
    addEntries({a, b});
    chooseOutputFolder(out);
    DuringRun deleteSecond([&] {
        if (progressBarOf(*m_form)->text() != QStringLiteral("Processing: a.jpg")) return false;
        EXPECT_TRUE(QFile::remove(b));
        return true;
    });

    clickStart();

    EXPECT_TRUE(deleteSecond.done());
    EXPECT_EQ(messages(), std::vector<QString>({summary(2, {"b.jpg: source file missing"})}));
    EXPECT_TRUE(holdsOnlyWholeResults(out, {"a.png"}));
    EXPECT_TRUE(samePixels(out + "/a.png", a));
    EXPECT_EQ(fileListOf(*m_form)->entries(), QStringList({a, b}));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// The list is cleared while the first file converts (the add-folder command, used meanwhile,
// gave the pointer back, so "Clear List" is allowed): the file already under way is finished,
// the rest are not started, and the run ends normally with an empty list.
TEST_F(FaultRuns, ListClearedDuringTheRun) {
    // One converter at a time: no other file starts, and shows the busy pointer again, while
    // the list is used.
    setJobs("1");
    SlowConverter slow;
    startRunForm(&slow);
    const QString a = makeJpeg("src/a.jpg");
    addEntries({a, makeJpeg("src/b.jpg"), makeJpeg("src/c.jpg")});
    chooseOutputFolder(out);
    DuringRun clearList([&] {
        if (progressBarOf(*m_form)->text() != QStringLiteral("Processing: a.jpg")) return false;
        addEmptyFolder();
        QTest::mouseClick(clearListButtonOf(*m_form), Qt::LeftButton);
        EXPECT_EQ(fileListOf(*m_form)->count(), 0);
        return true;
    });

    clickStart();

    EXPECT_TRUE(clearList.done());
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_TRUE(holdsOnlyWholeResults(out, {"a.png"}));
    EXPECT_TRUE(samePixels(out + "/a.png", a));
    EXPECT_EQ(fileListOf(*m_form)->count(), 0);
    EXPECT_EQ(filesIn(path("src")), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_FALSE(m_form->isConverting());
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// The output folder is a 64 KiB file system. Small results fit; the large one does not: it is
// named, the user's older file of that name keeps its bytes, and no part file is left.
TEST_F(FaultRuns, FullOutputDiskKeepsTheOldFileAndLeavesNoPart) {
    TmpfsMount disk(out, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    startRunForm();
    const QString older = out + "/big.png";
    const QByteArray olderBytes = userPng(older, Qt::blue);
    const QString small1 = makeJpeg("src/small1.jpg", QSize(8, 8), 20);
    // Noise does not compress: its PNG is several times the disk's size.
    const QString big = makeJpeg("src/big.jpg", QSize(300, 300), 21);
    const QString small2 = makeJpeg("src/small2.jpg", QSize(8, 8), 22);
    addEntries({small1, big, small2});
    chooseOutputFolder(out);

    clickStart();

    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith(
        summary(3, {"big.jpg: destination cannot be written: No space left on device"})))
        << shown[0].toStdString();
    EXPECT_EQ(fileBytes(older), olderBytes);
    EXPECT_TRUE(holdsOnlyWholeResults(out, {"big.png", "small1.png", "small2.png"}));
    EXPECT_TRUE(samePixels(out + "/small1.png", small1));
    EXPECT_TRUE(samePixels(out + "/small2.png", small2));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// The temporary folder is a file system with room for the converter and the sources but not
// for the large result: the converter's failure is named, no destination is touched, and the
// full folder is left empty.
TEST_F(FaultRuns, FullTemporaryDiskNamesTheFile) {
    const QString small = makeJpeg("src/small.jpg", QSize(8, 8), 23);
    const QString big = makeJpeg("src/big.jpg", QSize(300, 300), 24);
    const auto pages = [](qint64 bytes) { return (bytes + 4095) / 4096 * 4096; };
    // Room for the copy of the big source but not for its result. The converter runs from
    // memory and takes no room there.
    TmpfsMount disk(temp, pages(QFileInfo(big).size()) + 8 * 4096);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    startRunForm();
    addEntries({small, big});
    chooseOutputFolder(out);

    clickStart();

    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith(summary(2, {"big.jpg: "}))) << shown[0].toStdString();
    EXPECT_GT(shown[0].size(), summary(2, {"big.jpg: "}).size());
    EXPECT_TRUE(holdsOnlyWholeResults(out, {"small.png"}));
    EXPECT_TRUE(samePixels(out + "/small.png", small));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// A converter that dies of a signal: every file is named as crashed, nothing is written.
TEST_F(FaultRuns, CrashingConverterIsNamedForEveryFile) {
    NoCoreDumps noCores;
    ScriptConverter crashing("#!/bin/sh\nkill -SEGV $$\n");
    startRunForm(&crashing);
    addEntries({makeJpeg("src/a.jpg"), makeJpeg("src/b.jpg")});
    chooseOutputFolder(out);

    clickStart();

    EXPECT_EQ(messages(), std::vector<QString>({summary(
                              2, {"a.jpg: converter crashed", "b.jpg: converter crashed"})}));
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_TRUE(filesIn(temp).isEmpty());
    EXPECT_EQ(m_form->mousePointer(), PointerShape::Default);
}

struct BadResult {
    const char* name;
    // Shell commands that write "$out" and exit 0.
    QByteArray write;
};

void PrintTo(const BadResult& result, std::ostream* os) {
    *os << result.name;
}

class ConverterWritesNoPng : public FaultRuns, public ::testing::WithParamInterface<BadResult> {};

// A converter that says it succeeded but wrote something that is not a whole PNG. The run must
// not pass that off as the user's result: the user's existing a.png stays as it was, the file
// is named, and nothing of the bad output is left.
TEST_P(ConverterWritesNoPng, BadOutputIsNotPassedOffAsAResult) {
    ScriptConverter lying("#!/bin/sh\nfor in; do :; done\nout=\"${in%.jpg}.png\"\n" +
                          GetParam().write + "\nexit 0\n");
    startRunForm(&lying);
    const QByteArray before = userPng(out + "/a.png", Qt::darkCyan);
    addEntries({makeJpeg("src/a.jpg"), makeJpeg("src/b.jpg")});
    chooseOutputFolder(out);

    clickStart();

    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith("Done.\n\n2 of 2 files could not be converted:\na.jpg: "))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("\nb.jpg: ")) << shown[0].toStdString();
    EXPECT_EQ(fileBytes(out + "/a.png"), before);
    EXPECT_TRUE(holdsOnlyWholeResults(out, {"a.png"}));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ConverterWritesNoPng,
    ::testing::Values(BadResult{"randomBytes", "head -c 3000 /dev/urandom > \"$out\""},
                      // A PNG signature and header, then the file simply stops.
                      BadResult{"truncatedPng",
                                "printf '\\211PNG\\r\\n\\032\\n\\000\\000\\000\\rIHDR' > \"$out\""},
                      BadResult{"emptyFile", ": > \"$out\""}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A converter that never ends, and the user closes the window: every running converter is
// killed at once, the run stops without "Done." and without starting the next file, and its
// private folder is gone before the window has finished closing. One at a time and several.
class HangingConverters : public FaultRuns, public ::testing::WithParamInterface<const char*> {};

TEST_P(HangingConverters, EndWhenTheWindowCloses) {
    setJobs(GetParam());
    const int jobs = QString(GetParam()).toInt();
    const QString pidFile = path("converter.pids");
    ScriptConverter hanging("#!/bin/sh\necho $$ >> '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    startRunForm(&hanging);
    addEntries({makeJpeg("src/a.jpg"), makeJpeg("src/b.jpg"), makeJpeg("src/c.jpg")});
    chooseOutputFolder(out);
    bool tempEmptyAtClose = false;
    DuringRun closeWindow([&] {
        if (fileBytes(pidFile).count('\n') < jobs) return false;
        m_form->close();
        tempEmptyAtClose = filesIn(temp).isEmpty();
        return true;
    });
    QElapsedTimer clock;
    clock.start();

    clickStart();

    EXPECT_LT(clock.elapsed(), 10000) << "the run waited for the converter instead of ending it";
    ASSERT_TRUE(closeWindow.done());
    const QList<QByteArray> pids = fileBytes(pidFile).trimmed().split('\n');
    ASSERT_EQ(pids.size(), jobs) << "a converter was started after the window closed";
    for (const QByteArray& line : pids) {
        const pid_t pid = static_cast<pid_t>(line.toLongLong());
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(processEnded(pid)) << "a converter is still running";
    }
    EXPECT_TRUE(tempEmptyAtClose);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_FALSE(m_form->isConverting());
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, HangingConverters, ::testing::Values("1", "2"));

}  // namespace
}  // namespace pelomar::testing
