#include <unistd.h>

#include <QFile>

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
        const ProgramArguments line =
            parseProgramArguments(QStringList{"pelomar"} + arguments, work);
        EXPECT_FALSE(line.exitStatus.has_value());
        form.addCommandLinePaths(line.paths);
        return form;
    }

    QString work;
};

TEST_F(OpenWithTest, FilesFolderAndMissingPathInTheGivenOrder) {
    MainWindow& form = startWith({"notes.txt", "photos", work + "/missing.jpg", "a.jpg"});
    // A file as it is, whatever its type; the folder's tree at the folder's place; the missing
    // path listed as given, as a drop would list it.
    EXPECT_EQ(form.fileList->entries(),
              QStringList({work + "/notes.txt", work + "/photos/x.jpg", work + "/photos/sub/y.jpg",
                           work + "/missing.jpg", work + "/a.jpg"}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OpenWithTest, EntriesComeAfterWhatTheListAlreadyHolds) {
    MainWindow& form = startForm();
    form.fileList->addEntry("/earlier.jpg");
    form.addCommandLinePaths(parseProgramArguments({"pelomar", "a.jpg"}, work).paths);
    EXPECT_EQ(form.fileList->entries(), QStringList({"/earlier.jpg", work + "/a.jpg"}));
}

TEST_F(OpenWithTest, NoArgumentsLeaveTheListEmpty) {
    MainWindow& form = startWith({});
    EXPECT_EQ(form.fileList->count(), 0);
}

TEST_F(OpenWithTest, UnreadableFolderIsSkippedSilently) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    ASSERT_TRUE(QFile::setPermissions(work + "/photos", QFile::WriteOwner));
    MainWindow& form = startWith({"photos", "a.jpg"});
    QFile::setPermissions(work + "/photos", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(form.fileList->entries(), QStringList({work + "/a.jpg"}));
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace pelomar::testing
