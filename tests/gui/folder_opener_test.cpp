// The file manager is reached through xdg-open, whose exit status says whether any program took
// the folder. A stand-in xdg-open on the PATH plays each answer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <optional>

#include "support/qt_dialogs.h"

namespace pelomar {
namespace {

struct OpenerCase {
    const char* name;
    // The stand-in's last command; none: there is no xdg-open at all.
    std::optional<QByteArray> ending;
    bool failed;
};

void PrintTo(const OpenerCase& c, std::ostream* os) {
    *os << c.name;
}

class QtFolderOpenerTest : public ::testing::TestWithParam<OpenerCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_savedPath = qgetenv("PATH");
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("bin"));
        qputenv("PATH", QFile::encodeName(m_dir.filePath("bin")));
    }
    void TearDown() override { qputenv("PATH", m_savedPath); }

    QTemporaryDir m_dir;
    QByteArray m_savedPath;
};

TEST_P(QtFolderOpenerTest, FailsExactlyWhenNoProgramOpenedTheFolder) {
    const QString told = m_dir.filePath("told");
    if (GetParam().ending) {
        QFile script(m_dir.filePath("bin/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" >'" + QFile::encodeName(told) +
                     ".part'\n/bin/mv '" + QFile::encodeName(told) + ".part' '" +
                     QFile::encodeName(told) + "'\n" + *GetParam().ending + "\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString folder = m_dir.filePath("-my photos");
    QObject context;
    int failures = 0;
    QtFolderOpener().openFolder(folder, &context, [&] { ++failures; });

    if (GetParam().ending) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(told); }, 10000));
        // The folder reaches xdg-open as a file URL, which no name can turn into an option.
        QFile argument(told);
        ASSERT_TRUE(argument.open(QIODevice::ReadOnly));
        EXPECT_EQ(QUrl::fromEncoded(argument.readAll()).toLocalFile(), folder);
    }
    if (GetParam().failed) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return failures > 0; }, 10000));
    } else {
        // Time for the stand-in's exit to arrive; a failure would be told by then.
        QTest::qWait(500);
    }
    EXPECT_EQ(failures, GetParam().failed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, QtFolderOpenerTest,
                         ::testing::Values(OpenerCase{"opened", QByteArray("exit 0"), false},
                                           OpenerCase{"noProgramForFolders", QByteArray("exit 3"),
                                                      true},
                                           OpenerCase{"killed", QByteArray("kill -9 $$"), true},
                                           OpenerCase{"noXdgOpen", std::nullopt, true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace pelomar
