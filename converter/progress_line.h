#pragma once
// How far a run of many files has got, on one line of a terminal that is redrawn in place.

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace pelomar::converter {

// "[done/total] name  R files/s  M:SS left", at most width characters; the name is shortened
// from its start when the line would be wider. Rate and time left appear once a file is done.
std::string progressText(std::size_t done, std::size_t total, std::string_view name,
                         double elapsedSeconds, std::size_t width);

class ProgressLine {
  public:
    // Shows nothing unless the stream is a terminal of columns > 0 columns and total > 1.
    ProgressLine(std::ostream& terminal, std::size_t total, unsigned columns);

    void started(std::string_view file);
    void finished();
    // Blanks the line, so that a report line can be written where it stood; the next
    // started() or finished() draws it again.
    void erase();

  private:
    void draw(bool now);

    std::ostream& m_terminal;
    std::size_t m_total;
    std::size_t m_width;
    bool m_shown;
    std::size_t m_done = 0;
    std::string m_name;
    std::size_t m_drawnWidth = 0;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastDraw{};
};

}  // namespace pelomar::converter
