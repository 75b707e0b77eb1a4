#pragma once

#include <QCoroTask>
#include <memory>

// The card-less applies of the process one at a time, in the order asked:
// a turn covers what is read of the working folders for a layer's apply
// (the repositories' guards, asked of git) and the apply's look and changes,
// so each judges the folders as the applies before it left them. Waited for
// without holding a thread; held until the turn is ended or goes.
class ApplyTurn {
public:
    ApplyTurn() = default;
    ApplyTurn(ApplyTurn&&) noexcept = default;
    ApplyTurn& operator=(ApplyTurn&& other) noexcept;
    ~ApplyTurn();

    // A place in the queue; given() is when it is this one's turn.
    static ApplyTurn ask();
    // Waits for the turn, off the main thread.
    static ApplyTurn wait();
    // How many places wait behind the turn held now.
    static int waiting();

    QCoro::Task<> given() const;
    bool held() const;
    // Gives the turn to the next, or leaves the queue. Any thread.
    void end();

    struct Place;

private:
    explicit ApplyTurn(std::shared_ptr<Place> place);
    std::shared_ptr<Place> m_place;
};
