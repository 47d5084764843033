// The shared fixture of the conversion run's tests: a stand-in converter with a contract like
// pelomar-convert's, a folder of its own for each test, and the run driven to its end with the
// events running as a window's would.
#pragma once

#include "batch/conversion_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>

#include "batch/converter_messages.h"
#include "batch/converter_resource.h"
#include "batch/run_folder.h"
#include "batch/run_tally.h"
#include "core_test_support.h"
#include "fake_message_boxes.h"
#include "list_run_host.h"
#include "process_test_support.h"
#include "stuck_share.h"
#include "support/progress_bar_control.h"

// Failed comparisons of texts show the texts.
[[maybe_unused]] inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace pelomar::testing {

// Stands in for pelomar-convert with its contract: "-out png DIR/temp.jpg..." writes each
// DIR/temp.png in turn, or fails that file with one "FILE: reason" line on stderr and exit
// status 1. Its result is the source's bytes dressed as a PNG (signature first, IEND chunk
// last), which is what the run checks before placing it. The first bytes of an input pick a
// fault ("SHORT" writes the PNG and says its data ended early, with exit status 3 unless
// another file failed). Each start appends how many files it was given to $PELOMAR_TEST_STARTS, and
// the C library settings it was given to $PELOMAR_TEST_TUNABLES, where they are set.
inline const QByteArray kFakeConverter = R"sh(#!/bin/sh
# The name after --origin is the user's file that the next source is a copy of.
sources=
origin=
for in; do
  if [ -n "$origin" ]; then origin=; continue; fi
  case "$in" in --origin) origin=1 ;; *.jpg) sources="$sources
$in" ;; esac
done
files=$(printf '%s' "$sources" | grep -c .)
[ -n "$PELOMAR_TEST_STARTS" ] && echo $files >> "$PELOMAR_TEST_STARTS"
[ -n "$PELOMAR_TEST_TUNABLES" ] && echo "$GLIBC_TUNABLES" >> "$PELOMAR_TEST_TUNABLES"
status=0
# The run's own temporary names hold no line break.
set -f
IFS='
'
for in in $sources; do
  out="${in%.jpg}.png"
  case "$(head -c 8 "$in")" in
    CRASH*) kill -SEGV $$ ;;
    BAD*) echo "$in: Not a JPEG file: starts with 0x42 0x41" >&2; status=1; continue ;;
    WARNED*) echo "$in: warning: the EXIF data is left out: an entry points outside it" >&2
             echo "$in: damaged JPEG data: quantization table 0x01 was not defined" >&2
             status=1; continue ;;
    WARNONLY*) echo "$in: warning: the ICC profile is left out: its segments are missing" >&2
               status=1; continue ;;
    SILENT*) exit 2 ;;
    NOTHING*) continue ;;
    HANG*) echo $$ >> "$PELOMAR_TEST_PIDFILE"; exec sleep 30 ;;
    SLOW*) sleep 0.4 ;;
    SHORT*) echo "$in: data ended early: 5 of 16 rows decoded" >&2
            [ $status -eq 0 ] && status=3 ;;
  esac
  { printf '\211PNG\r\n\032\n'; cat "$in"; printf '\0\0\0\0IEND\256B`\202'; } > "$out.part" && chmod 600 "$out.part" && mv "$out.part" "$out"
done
exit $status
)sh";

inline mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

inline unsigned fileMode(const QString& file) {
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

class BytesConverter : public ConverterSource {
  public:
    QByteArray converterBytes() override { return bytes; }
    QByteArray bytes = kFakeConverter;
};

class ConversionRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pelomar::testing::testApplication();
        ASSERT_TRUE(m_root.isValid());
        m_temp = path("tmp");
        QDir().mkpath(m_temp);
        QDir().mkpath(path("src"));
        QDir().mkpath(path("out"));
        m_savedTemp = qgetenv("TEMP");
        qputenv("TEMP", m_temp.toUtf8());
        host.folder = path("out");
        qputenv("PELOMAR_TEST_PIDFILE", path("converter.pid").toUtf8());
    }
    void TearDown() override {
        qputenv("TEMP", m_savedTemp);
        qunsetenv("PELOMAR_TEST_PIDFILE");
        qunsetenv("PELOMAR_TEST_STARTS");
        qunsetenv("PELOMAR_TEST_TUNABLES");
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    // A folder whose files cannot be renamed into the test's own folders.
    bool onAnotherFileSystem(const QTemporaryDir& folder) const {
        struct stat here {
        }, there{};
        return folder.isValid() && ::stat(QFile::encodeName(m_temp).constData(), &here) == 0 &&
               ::stat(QFile::encodeName(folder.path()).constData(), &there) == 0 &&
               here.st_dev != there.st_dev;
    }

    // The stand-in converter notes the process id of each one that hangs on a "HANG" source.
    bool aConverterHangs() const { return QFileInfo(path("converter.pid")).size() > 0; }
    QList<qint64> hangingConverters() const {
        QList<qint64> pids;
        for (const QByteArray& line : readFile(path("converter.pid")).split('\n'))
            if (!line.trimmed().isEmpty()) pids << line.trimmed().toLongLong();
        return pids;
    }
    // Each converter has ended: it is gone, or a zombie that its QProcess has yet to reap (the
    // run sends the kill and does not wait for the end). The kill takes a moment to land.
    static void expectEnded(const QList<qint64>& pids) {
        for (const qint64 pid : pids)
            EXPECT_TRUE(testing::waitUntil([pid] { return processIsGoneOrZombie(pid); }))
                << "converter " << pid << " runs";
    }

    // A source file whose content names it, so each result shows where it came from.
    QString source(const QString& relative, const QByteArray& content = {}) {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        EXPECT_TRUE(writeFile(file, content.isEmpty() ? relative.toUtf8() : content));
        host.entries << file;
        return file;
    }
    // The stand-in wraps the source's bytes between a PNG signature and an IEND chunk.
    QByteArray resultOf(const QString& sourceFile) {
        return QByteArray("\x89PNG\r\n\x1a\n", 8) + readFile(sourceFile) +
               QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    }

    void convert() {
        RunEnvironment env;
        env.converter = converterSource;
        env.afterCopyChunk = afterCopyChunk;
        env.jobs = [this] { return jobs; };
        env.setFileTime = setFileTime;
        run.emplace(host, env);
        startAndFinish();
    }

    void startAndFinish() {
        testing::startAndFinish(*run, [this] {
            if (onEvents) onEvents();
        });
    }

    std::vector<QString> messages() const {
        std::vector<QString> out;
        for (const auto& shown : host.boxes.shown) out.push_back(shown.text);
        return out;
    }
    QStringList filesIn(const QString& relative) const {
        return QDir(path(relative))
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    ListRunHost host;
    BytesConverter converter;
    ConverterSource* converterSource = &converter;
    std::function<void()> onEvents;
    std::function<void()> afterCopyChunk;
    std::function<int(int, const timespec&)> setFileTime;
    int jobs = 1;
    std::optional<ConversionRun> run;
    QTemporaryDir m_root;
    QString m_temp;
    QByteArray m_savedTemp;
};

}  // namespace pelomar::testing
