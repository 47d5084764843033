#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>

#include "app/program_arguments.h"
#include "filelist/file_list_view.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

class OpenWithTest : public FormFixture {
  protected:
    void SetUp() override {
        FormFixture::SetUp();
        // work/a.jpg, work/notes.txt, work/photos/x.jpg, work/photos/sub/y.jpg
        work = path("work");
        for (const char* name : {"a.jpg", "notes.txt", "photos/x.jpg", "photos/sub/y.jpg"}) {
            ASSERT_TRUE(writeTextFile(work + "/" + name, "data"));
        }
    }

    // Starts the window as the program does when a file manager hands it these arguments.
    MainWindow& startWith(const QStringList& arguments) {
        MainWindow& form = startForm();
        QByteArrayList line{"pelomar"};
        for (const QString& argument : arguments) line << QFile::encodeName(argument);
        return startWithBytes(form, line);
    }
    MainWindow& startWithBytes(MainWindow& form, const QByteArrayList& arguments) {
        const ProgramArguments line = parseProgramArguments(arguments, QFile::encodeName(work));
        EXPECT_FALSE(line.exitStatus.has_value());
        form.addCommandLinePaths(line.paths);
        EXPECT_TRUE(listFilled(form));
        return form;
    }

    QString work;
};

TEST_F(OpenWithTest, FilesFolderAndMissingPathInTheGivenOrder) {
    MainWindow& form = startWith({"notes.txt", "photos", work + "/missing.jpg", "a.jpg"});
    // A file as it is, whatever its type; the folder's tree at the folder's place; the missing
    // path listed as given, as a drop would list it.
    EXPECT_EQ(fileListOf(form)->entries(),
              QStringList({work + "/notes.txt", work + "/photos/x.jpg", work + "/photos/sub/y.jpg",
                           work + "/missing.jpg", work + "/a.jpg"}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OpenWithTest, EntriesComeAfterWhatTheListAlreadyHolds) {
    MainWindow& form = startForm();
    fileListOf(form)->addEntry("/earlier.jpg");
    form.addCommandLinePaths(
        parseProgramArguments({"pelomar", "a.jpg"}, QFile::encodeName(work)).paths);
    ASSERT_TRUE(listFilled(form));
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"/earlier.jpg", work + "/a.jpg"}));
}

TEST_F(OpenWithTest, NoArgumentsLeaveTheListEmpty) {
    MainWindow& form = startWith({});
    EXPECT_EQ(fileListOf(form)->count(), 0);
}

TEST_F(OpenWithTest, UnreadableFolderIsSkippedSilently) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    ASSERT_TRUE(QFile::setPermissions(work + "/photos", QFile::WriteOwner));
    MainWindow& form = startWith({"photos", "a.jpg"});
    QFile::setPermissions(work + "/photos", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({work + "/a.jpg"}));
    EXPECT_TRUE(boxes.shown.empty());
}

// A file named in Latin-1, given on the command line alone and inside a folder, is listed with
// its own bytes and the tree it came from.
TEST_F(OpenWithTest, ANameThatIsNoTextKeepsItsBytes) {
    const QByteArray folder = QFile::encodeName(work) + "/\xc9t\xe9";
    const QByteArray inFolder = folder + "/caf\xe9.jpg";
    const QByteArray alone = QFile::encodeName(work) + "/na\xefve.jpg";
    // The temporary folder is removed by text, which names none of these.
    const auto removeByBytes = qScopeGuard([&] {
        ::unlink(inFolder.constData());
        ::unlink(alone.constData());
        ::rmdir(folder.constData());
    });
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    for (const QByteArray& file : {inFolder, alone}) {
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    MainWindow& form = startForm();
    startWithBytes(form, {"pelomar", "na\xefve.jpg", "\xc9t\xe9"});

    ASSERT_EQ(fileListOf(form)->count(), 2);
    const FileEntry first = *fileListOf(form)->entryAt(0);
    const FileEntry second = *fileListOf(form)->entryAt(1);
    EXPECT_EQ(first.path, alone);
    EXPECT_TRUE(first.treeRoot.isEmpty());
    EXPECT_EQ(second.path, inFolder);
    EXPECT_EQ(second.treeRoot, folder);
    // The shown text marks the bytes it cannot show.
    EXPECT_TRUE(second.text.endsWith(QStringLiteral("/\uFFFDt\uFFFD/caf\uFFFD.jpg")))
        << second.text.toStdString();
    EXPECT_NE(first.id, second.id);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace pelomar::testing
