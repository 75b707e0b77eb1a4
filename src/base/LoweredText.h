#pragma once

#include <QString>

// The lowercased copy of a text, made once while a LoweredText of it lives on
// this thread: the recognisers of one submitted message each ask for it, and
// only the first pays for a long one. Hold one across synchronous code only,
// never across a co_await.
class LoweredText {
public:
    explicit LoweredText(const QString& text);
    ~LoweredText();
    LoweredText(const LoweredText&) = delete;
    LoweredText& operator=(const LoweredText&) = delete;

    // text.toLower(), the held copy when text is the held text.
    static QString of(const QString& text);

private:
    QString m_source;  // shared with the caller's string, so its characters stay as they are
    QString m_lowered;
    bool m_made = false;
    LoweredText* m_outer = nullptr;
};
