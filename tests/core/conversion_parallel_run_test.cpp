// Several converters at once, and the counter and pushes of the bar while a converter works.
#include "run_test_fixture.h"

namespace pelomar {
namespace {

using pelomar::testing::BytesConverter;
using pelomar::testing::ConversionRunTest;
using pelomar::testing::currentUmask;
using pelomar::testing::FakeMessageBoxes;
using pelomar::testing::fileMode;
using pelomar::testing::kFakeConverter;
using pelomar::testing::ListRunHost;
using pelomar::testing::readFile;
using pelomar::testing::StuckShare;
using pelomar::testing::waitUntil;
using pelomar::testing::writeFile;

TEST(JobsSetting, OnlyAWholeNumberFromOneTo64IsTaken) {
    const struct {
        std::optional<QString> stored;
        int expected;
    } cases[] = {
        {std::nullopt, 7}, {QString(), 7}, {"1", 1},   {"4", 4},   {"64", 64},
        {"08", 8},         {"0", 7},       {"65", 7},  {"-2", 7},  {"+2", 7},
        {" 2", 7},         {"2 ", 7},      {"2.0", 7}, {"two", 7}, {"99999999999", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jobsFromSetting(c.stored, 7), c.expected)
            << c.stored.value_or("(absent)").toStdString();
}

// Several converters at once give the results of a run one at a time: the same files under the
// same names, the " (2)" numbering decided in list order although a later source finishes
// first, the same failures and the same message.
class SeveralJobs : public ConversionRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(SeveralJobs, GiveTheResultsOfOneAtATime) {
    source("d1/a.jpg", "SLOW first a");
    source("d2/a.jpg");
    source("d3/bad.jpg", "BAD");
    source("d4/a.jpeg");
    source("d5/b.jpg", "SLOW b");
    source("d6/bad.jpg", "BAD again");
    host.entries << path("d7/missing.jpg");
    source("d8/b.jpg");
    // Faults that end or silence a converter given several files: the files after them are
    // still converted, and each fares as it would on its own.
    source("d9/crash.jpg", "CRASH");
    source("d10/c.jpg");
    source("d11/silent.jpg", "SILENT");
    source("d12/c.jpg");
    source("d13/nothing.jpg", "NOTHING");
    source("d14/warned.jpg", "WARNONLY");
    source("d15/d.jpg");

    auto runInto = [&](const QString& folder, int jobCount) {
        QDir().mkpath(path(folder));
        host.folder = path(folder);
        host.boxes.shown.clear();
        jobs = jobCount;
        convert();
        QList<QByteArray> contents;
        for (const QString& name : filesIn(folder)) contents << readFile(path(folder + "/" + name));
        return std::make_tuple(filesIn(folder), contents, messages());
    };
    const auto one = runInto("one", 1);
    const auto several = runInto("several", GetParam());

    EXPECT_EQ(std::get<0>(one), QStringList({"a (2).png", "a (3).png", "a.png", "b (2).png",
                                             "b.png", "c (2).png", "c.png", "d.png"}));
    EXPECT_EQ(std::get<0>(several), std::get<0>(one));
    EXPECT_EQ(std::get<1>(several), std::get<1>(one));
    EXPECT_EQ(std::get<2>(several), std::get<2>(one));
    EXPECT_EQ(readFile(path("several/a.png")), resultOf(path("d1/a.jpg")));
    EXPECT_EQ(readFile(path("several/b.png")), resultOf(path("d5/b.jpg")));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_P(SeveralJobs, BarCountsFinishedFilesAndNamesTheLastStarted) {
    source("src/a.jpg");
    source("src/b.jpg");
    source("src/c.jpg");
    source("src/d.jpg");
    jobs = GetParam();
    convert();
    EXPECT_EQ(host.bar.values, std::vector<double>({25.0, 50.0, 75.0, 100.0, 0.0}));
    const std::vector<QString> starts = {"Processing: a.jpg", "Processing: b.jpg",
                                         "Processing: c.jpg", "Processing: d.jpg"};
    std::vector<QString> shown;
    for (const QString& text : host.bar.texts)
        if (text.startsWith("Processing: ")) shown.push_back(text);
    EXPECT_EQ(shown, starts);
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

TEST_P(SeveralJobs, SmallFilesShareAConverterWhileEveryJobHasWork) {
    const QString starts = path("starts.log");
    qputenv("PELOMAR_TEST_STARTS", starts.toUtf8());
    for (int i = 0; i < 24; ++i) source(QStringLiteral("src/f%1.jpg").arg(i, 2, 10, QChar('0')));
    jobs = GetParam();
    convert();
    EXPECT_EQ(filesIn("out").size(), 24);
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    QList<int> given;
    for (const QByteArray& line : readFile(starts).split('\n'))
        if (!line.isEmpty()) given << line.toInt();
    // Each file once, far fewer converters than files, and none takes more than its share of
    // what was left, so every job has work until the end. The converters write to the log in
    // whatever order they get to it, so the first batch, a whole share, is the largest line.
    const int share = (24 + jobs - 1) / jobs;
    ASSERT_FALSE(given.isEmpty());
    EXPECT_EQ(*std::max_element(given.begin(), given.end()), share);
    EXPECT_EQ(std::accumulate(given.begin(), given.end(), 0), 24);
    EXPECT_LE(given.size(), 16) << given.size() << " converters";
    for (const int files : given) EXPECT_LE(files, share);
}

INSTANTIATE_TEST_SUITE_P(Jobs, SeveralJobs, ::testing::Values(2, 3, 8));

// A stand-in converter process that ends after a number of polls, having written its result as
// the stand-in script would. Each poll of the one marked as watched notes how many texts and
// values the bar has been given so far.
class PolledProcess : public RunningProcess {
  public:
    PolledProcess(QStringList sources, int pollsUntilEnd, std::function<void()> onPoll)
        : m_sources(std::move(sources)), m_left(pollsUntilEnd), m_onPoll(std::move(onPoll)) {}
    bool hasEnded() override {
        if (m_left == 0) return true;
        if (m_onPoll) m_onPoll();
        if (--m_left > 0) return false;
        for (const QString& in : m_sources) {
            QString out = in;
            out.replace(out.size() - 4, 4, ".png");
            writeFile(out, QByteArray("\x89PNG\r\n\x1a\n", 8) + readFile(in) +
                               QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12));
        }
        return true;
    }
    int exitCode() const override { return 0; }
    bool crashed() const override { return false; }
    QByteArray standardError() override { return {}; }
    void kill() override { m_left = 0; }

  private:
    QStringList m_sources;
    int m_left;
    std::function<void()> m_onPoll;
};

// Sources whose content begins with "LONG" take 300 polls and are watched; others take 10.
class PollingStarter : public ProcessStarter {
  public:
    std::unique_ptr<RunningProcess> start(const CommandLine& command, int*) override {
        QStringList sources;
        // Each source follows the name of the user's file that it is a copy of.
        for (qsizetype i = 0; i < command.arguments.size(); ++i) {
            if (command.arguments[i] == "--origin")
                ++i;
            else if (command.arguments[i].endsWith(".jpg"))
                sources << command.arguments[i];
        }
        const bool watched = !sources.isEmpty() && readFile(sources.first()).startsWith("LONG");
        return std::make_unique<PolledProcess>(sources, watched ? 300 : 10,
                                               watched ? onWatchedPoll : std::function<void()>());
    }
    std::function<void()> onWatchedPoll;
};

// Several converters at once: the "Please wait.. " counter comes after the same number of
// polls without a finished file as in a run one at a time, counted from the last file that
// finished, and then follows the text of the file started last.
class QuietParallelRun : public ConversionRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(QuietParallelRun, CounterAppearsAfterTheQuietPollsAndNotBefore) {
    source("src/long.jpg", "LONG one");
    for (int i = 1; i < GetParam(); ++i) source(QStringLiteral("src/short%1.jpg").arg(i));
    // At each poll of the long converter: the bar's texts and values so far.
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    PollingStarter starter;
    starter.onWatchedPoll = [&] {
        seen.emplace_back(host.bar.texts.size(), host.bar.values.size());
    };
    RunEnvironment env;
    env.converter = &converter;
    env.starter = &starter;
    env.pollIntervalMs = 1;
    env.jobs = [] { return QuietParallelRun::GetParam(); };
    run.emplace(host, env);
    startAndFinish();
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    ASSERT_EQ(seen.size(), 300u);

    // The short files all finish while the long one runs; the poll that first sees the last
    // of their values is the first quiet one. The counter is then on the bar after 50 quiet
    // polls, as in a run one at a time: the 51st sees it, the 50th does not.
    const std::size_t shortValues = static_cast<std::size_t>(GetParam() - 1);
    const auto lastFinish = std::find_if(seen.begin(), seen.end(),
                                         [&](const auto& at) { return at.second == shortValues; });
    ASSERT_NE(lastFinish, seen.end());
    const auto firstCounter = std::find_if(seen.begin(), seen.end(), [&](const auto& at) {
        return at.first > 0 && host.bar.texts[at.first - 1].contains("Please wait.. ");
    });
    ASSERT_NE(firstCounter, seen.end());
    EXPECT_EQ(firstCounter - lastFinish, kCounterFirstPoll);
    const QString lastStarted = QStringLiteral("Processing: short%1.jpg").arg(GetParam() - 1);
    EXPECT_EQ(host.bar.texts[firstCounter->first - 1], lastStarted + ", Please wait.. 0");
    for (std::size_t text = 0; text + 1 < firstCounter->first; ++text)
        EXPECT_FALSE(host.bar.texts[text].contains("Please wait"))
            << host.bar.texts[text].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Jobs, QuietParallelRun, ::testing::Values(2, 3));

// One converter at a time: the bar's value says which file is being worked on. A converter that
// goes 299 polls without ending brings the "Please wait.. " counter from the 50th on, pushes the
// value a step (a tenth of one file's share, halves to even) at the 50th and every 150 polls
// after, and gives the bar its file's text back when it ends.
TEST_F(ConversionRunTest, OneAtATimeALongConverterBringsTheCounterAndThePushes) {
    source("src/a.jpg");
    source("src/long.jpg", "LONG one");
    source("src/c.jpg");
    source("src/d.jpg");
    PollingStarter starter;
    RunEnvironment env;
    env.converter = &converter;
    env.starter = &starter;
    env.pollIntervalMs = 1;
    run.emplace(host, env);
    startAndFinish();

    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(host.bar.values, std::vector<double>({25, 50, 50, 52, 75, 100, 0}));
    QStringList counters;
    std::size_t afterCounters = 0;
    for (std::size_t i = 0; i < host.bar.texts.size(); ++i) {
        if (!host.bar.texts[i].contains("Please wait")) continue;
        counters << host.bar.texts[i];
        afterCounters = i + 1;
    }
    ASSERT_EQ(counters.size(), 250);
    EXPECT_EQ(counters.front(), "Processing: long.jpg, Please wait.. 0");
    EXPECT_EQ(counters.back(), "Processing: long.jpg, Please wait.. 249");
    ASSERT_LT(afterCounters, host.bar.texts.size());
    EXPECT_EQ(host.bar.texts[afterCounters], "Processing: long.jpg");
    EXPECT_EQ(host.bar.texts.back(), "Progress Bar");
}

// A JPEG named x.png listed after x.jpg: the run keeps every listed source's name from the
// start, so x.jpg's result, placed first, takes "x (2).png" and the listed x.png is left as it
// was, one converter at a time or several.
class ListedSourceUnderTheResultsName : public ConversionRunTest,
                                        public ::testing::WithParamInterface<int> {};

TEST_P(ListedSourceUnderTheResultsName, IsNeverReplaced) {
    host.toChosenFolder = false;
    host.besideSource = true;
    const QString jpeg = source("src/x.jpg", "the JPEG");
    const QByteArray photo = "a JPEG under a PNG name";
    const QString named = source("src/x.png", photo);
    jobs = GetParam();
    convert();
    EXPECT_EQ(readFile(named), photo);
    EXPECT_EQ(readFile(path("src/x (2).png")), resultOf(jpeg));
    EXPECT_EQ(filesIn("src"), QStringList({"x (2).png", "x.jpg", "x.png"}));
    EXPECT_EQ(messages(), std::vector<QString>({"Done.\n\n1 of 2 files could not be converted:\n"
                                                "x.png: destination is the source file"}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, ListedSourceUnderTheResultsName, ::testing::Values(1, 2));

// The stop button ends the running converters, keeps what is in place and says how far the
// run got, for a stop on the first, a middle and the last file, one or several at once.

}  // namespace
}  // namespace pelomar
