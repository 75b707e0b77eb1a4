#pragma once

#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <memory>
#include <utility>

// The parts of a reply's column, kept from one drawing of the row to the next:
// each is named, and keeps its widget while what it was made from (its key)
// compares equal, or is brought up to date in place; the others are made anew.
// Between begin() and end() the parts are placed in the column's order.
class ReplyRowParts {
public:
    explicit ReplyRowParts(QVBoxLayout* column) : m_column(column) {}
    ~ReplyRowParts() = default;
    ReplyRowParts(const ReplyRowParts&) = delete;
    ReplyRowParts& operator=(const ReplyRowParts&) = delete;

    // Takes every part out of the column; those placed again before end() stay.
    void begin();
    // Drops the parts not placed since begin().
    void end();

    // The part made from key: the kept one when its key is equal, else what make()
    // returns (none places nothing).
    template <typename Key, typename Make>
    QWidget* place(const QString& name, const Key& key, Make&& make, Qt::Alignment alignment = {})
    {
        Part& part = m_parts[name];
        const auto* kept = dynamic_cast<const KeyOf<Key>*>(part.key.get());
        if (!kept || !(kept->value == key) || (part.made && !part.widget)) {
            drop(part);
            part.widget = std::forward<Make>(make)();
            part.made = part.widget != nullptr;
            part.key = std::make_unique<KeyOf<Key>>(key);
        }
        return add(part, alignment);
    }

    // The part made once by make() and from then on kept and handed to update().
    template <typename Widget, typename Make, typename Update>
    Widget* keep(const QString& name, Make&& make, Update&& update, Qt::Alignment alignment = {})
    {
        Part& part = m_parts[name];
        auto* widget = qobject_cast<Widget*>(part.widget.data());
        if (widget) {
            std::forward<Update>(update)(*widget);
        } else {
            drop(part);
            widget = std::forward<Make>(make)();
            part.widget = widget;
            part.made = widget != nullptr;
            part.key.reset();
        }
        add(part, alignment);
        return widget;
    }

private:
    struct Key {
        virtual ~Key() = default;
    };
    template <typename T>
    struct KeyOf final : Key {
        explicit KeyOf(T v) : value(std::move(v)) {}
        T value;
    };
    struct Part {
        std::unique_ptr<Key> key;
        QPointer<QWidget> widget;
        bool made = false;
        bool placed = false;
    };

    QWidget* add(Part& part, Qt::Alignment alignment);
    static void drop(Part& part);

    QVBoxLayout* m_column;
    std::map<QString, Part> m_parts;
};
