/*
 * Draws a one-line display, on a terminal, of how many files have been converted. progressText
 * builds "[done/total] name" followed by the rate and an estimate of the time left, and fits it to
 * a width by cutting the name from its front. ProgressLine calls progressText when a file starts
 * or finishes and rewrites the line in place after a carriage return. Redraws happen at most once
 * every 100 ms, except the first one after nothing was drawn and the one for the last file. erase
 * blanks the line so that other output starts clean, and nothing is shown without a terminal width
 * or for a single file.
 */
#include "converter/progress_line.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "converter/shown_name.h"

namespace pelomar::converter {
namespace {

// Characters, counting each UTF-8 sequence once.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" is two bytes but
    // one character.
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The last `keep` characters of text.
std::string_view tail(std::string_view text, std::size_t keep) {
    // Each step moves past one lead byte and its continuation bytes, until no more than keep
    // characters are left.
    std::size_t count = characters(text);
    std::size_t at = 0;
    while (count > keep && at < text.size()) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        --count;
    }
    return text.substr(at);
}

std::string duration(double seconds) {
    // Rounded up to whole seconds, so 65.2 gives "1:06" and 3725.2 gives "1:02:06".
    long total = static_cast<long>(std::ceil(seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string fileName(std::string_view path) {
    // A path without a slash, or one ending in a slash, is kept whole.
    std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos || slash + 1 == path.size()
                           ? path
                           : path.substr(slash + 1));
}

}  // namespace

std::string progressText(std::size_t done, std::size_t total, std::string_view name,
                         double elapsedSeconds, std::size_t width) {
    std::string head = "[";
    head += std::to_string(done);
    head += '/';
    head += std::to_string(total);
    head += "] ";
    std::string rest;
    // 30 of 100 files in 12 s make 2.5 files/s, and 70 / 2.5 = 28 s shows as "0:28 left". Rates of
    // 10 or more are shown without a decimal.
    if (done > 0 && elapsedSeconds > 0) {
        double rate = static_cast<double>(done) / elapsedSeconds;
        char text[32];
        std::snprintf(text, sizeof text, rate < 10 ? "%.1f" : "%.0f", rate);
        rest = std::string("  ") + text + " files/s";
        if (done < total)
            rest += "  " + duration(static_cast<double>(total - done) / rate) + " left";
    }
    std::size_t fixed = head.size() + rest.size();
    // The counts, rate and time are ASCII, so cutting bytes is enough, and the name is dropped.
    if (fixed >= width) return (head + rest).substr(0, width);
    std::size_t room = width - fixed;
    std::string text = head;
    if (characters(name) <= room) {
        text += name;
    } else if (room > 3) {
        text += "...";
        text += tail(name, room - 3);
    }
    return text + rest;
}

ProgressLine::ProgressLine(std::ostream& terminal, std::size_t total, unsigned columns)
    : m_terminal(terminal),
      m_total(total),
      m_width(columns > 1 ? columns - 1 : 0),
      m_shown(columns > 0 && total > 1) {}

void ProgressLine::started(std::string_view file) {
    if (!m_shown) return;
    m_name = shownName(fileName(file));
    // Draws at once only when nothing is on the line, as at the first file or after erase.
    draw(m_drawnWidth == 0);
}

void ProgressLine::finished() {
    if (!m_shown) return;
    ++m_done;
    // The last file always draws, so the final count stays visible.
    draw(m_drawnWidth == 0 || m_done == m_total);
}

void ProgressLine::erase() {
    if (!m_shown || m_drawnWidth == 0) return;
    m_terminal << '\r' << std::string(m_drawnWidth, ' ') << '\r';
    m_terminal.flush();
    m_drawnWidth = 0;
}

void ProgressLine::draw(bool now) {
    auto time = std::chrono::steady_clock::now();
    // A terminal need not be written thousands of times a second when small files fly by.
    if (!now && time - m_lastDraw < std::chrono::milliseconds(100)) return;
    m_lastDraw = time;
    std::string text = progressText(m_done, m_total, m_name,
                                    std::chrono::duration<double>(time - m_start).count(), m_width);
    std::size_t width = characters(text);
    m_terminal << '\r' << text;
    // Spaces rather than an erase sequence, so that any terminal, even a dumb one, shows it.
    if (width < m_drawnWidth) m_terminal << std::string(m_drawnWidth - width, ' ');
    m_terminal.flush();
    m_drawnWidth = width;
}

}  // namespace pelomar::converter
