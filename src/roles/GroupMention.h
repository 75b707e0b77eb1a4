#pragma once

#include "roles/records/GPTProfile.h"

#include <QList>
#include <QString>
#include <optional>

// An @-mention being typed in the composer, and the text rules of mentions:
// the mention at the caret, the address of a role and the roles a text
// addresses. Ranges are UTF-16 positions of the text.
struct GroupMention {
    qsizetype location = 0;  // the at sign
    qsizetype length = 0;    // the at sign and the query up to the caret
    QList<GPTProfile> candidates;  // never empty, in member order

    bool operator==(const GroupMention&) const = default;

    // The mention that ends at the caret of an empty selection, with the
    // members whose name holds the typed query; none when the caret is in no
    // mention (after a letter, digit or one of "._%+-", across a line break,
    // a query with a space at either end) or no member fits.
    static std::optional<GroupMention> find(QStringView text, qsizetype selectionStart, qsizetype selectionLength,
                                            const QList<GPTProfile>& members);
    // The longest query (UTF-16) that can still hold a member's name.
    static qsizetype longestQuery(const QList<GPTProfile>& members);
    // How far back from the caret find reads: at most longestQuery and
    // contextSearch characters more, unless the text there has no safe
    // grapheme boundary (0, the whole text, then).
    static constexpr qsizetype contextSearch = 256;
    static qsizetype contextStart(QStringView text, qsizetype caret, const QList<GPTProfile>& members);
    // The text after the at sign that names role among members: the name, or
    // the name with "#" and the id's first 8 characters (the whole id when
    // those clash) when several members share the name.
    static QString address(const GPTProfile& role, const QList<GPTProfile>& members);
    // The members a text mentions, in the order of their first mention, each once.
    static QList<GPTProfile> addressedRoles(const QString& text, const QList<GPTProfile>& members);

    // The addresses of members, tried one at sign at a time. Without an at
    // sign in any address, what an at sign addresses depends only on the text
    // from the character before it to reach() characters after it.
    class Addresses {
    public:
        explicit Addresses(const QList<GPTProfile>& members);

        struct Match {
            qsizetype member = -1;  // index in members; -1 when several members share the address
            qsizetype end = 0;      // after the address
        };
        // The address that the at sign at position at of text starts, if any.
        std::optional<Match> at(QStringView text, qsizetype at) const;
        bool isEmpty() const { return m_keys.isEmpty(); }
        bool holdAtSign() const { return m_holdAtSign; }
        qsizetype reach() const { return m_longest + 2; }

    private:
        struct Key {
            QString text;
            qsizetype member;
            qsizetype length;  // in graphemes
        };
        QList<Key> m_keys;  // longest first
        qsizetype m_longest = 0;
        bool m_holdAtSign = false;
    };
};
