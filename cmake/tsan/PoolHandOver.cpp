// Linked into the thread-sanitized programs alone (TAMSEL_TSAN). The
// toolkit is not built with the sanitizer: what its thread pool hands from
// the thread that starts a piece of work to the thread that runs it, what a
// queued call hands to the thread of its receiver, and the continuation a
// future is given to the thread that ends it, goes through the
// toolkit's own locks, which the sanitizer cannot see, so every capture of
// every piece of work would be reported as a race. Those entry points are
// taken here; each piece of work runs inside a
// wrapper that tells the sanitizer of that hand-over, then calls the
// toolkit's own.
// Nothing else of the pool changes: the wrapper runs the work and deletes it
// when the work asks to be deleted, as the pool does; only a wait for a
// future no longer runs its queued work on the waiting thread, it waits.
#include <QFutureInterface>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdlib>
#include <functional>

namespace {

class HandedOver final : public QRunnable {
public:
    explicit HandedOver(QRunnable* work) : m_work(work), m_deletes(work->autoDelete())
    {
        setAutoDelete(true);
        __tsan_release(this);
    }
    ~HandedOver() override
    {
        if (m_deletes)
            delete m_work;
    }
    void run() override
    {
        __tsan_acquire(this);
        m_work->run();
    }
    // Given back untouched when the pool did not take it.
    void drop()
    {
        m_deletes = false;
        delete this;
    }

private:
    QRunnable* m_work;
    bool m_deletes;
};

// A functor called on its receiver's thread, told of the hand-over first.
class HandedCall final : public QtPrivate::QSlotObjectBase {
public:
    explicit HandedCall(QtPrivate::QSlotObjectBase* call) : QSlotObjectBase(&impl), m_call(call) { __tsan_release(this); }

private:
    static void impl(int which, QSlotObjectBase* self, QObject* receiver, void** arguments, bool* result)
    {
        auto* handed = static_cast<HandedCall*>(self);
        switch (which) {
        case Destroy:
            // The last holder lets go after every call, ordered by the toolkit's count.
            __tsan_acquire(handed);
            handed->m_call->destroyIfLastRef();
            delete handed;
            break;
        case Call:
            __tsan_acquire(handed);
            handed->m_call->call(receiver, arguments);
            __tsan_release(handed);
            break;
        default:
            if (result)
                *result = false;
            break;
        }
    }

    QtPrivate::QSlotObjectBase* m_call;
};

template <typename Function>
Function real(const char* name)
{
    void* found = ::dlsym(RTLD_NEXT, name);
    if (!found)
        std::abort();
    return reinterpret_cast<Function>(found);
}

using Start = void (*)(QThreadPool*, QRunnable*, int);
using TryStart = bool (*)(QThreadPool*, QRunnable*);
using OnReserved = void (*)(QThreadPool*, QRunnable*);
using Continuation = std::function<void(const QFutureInterfaceBase&)>;
using SetContinuation = void (*)(QFutureInterfaceBase*, Continuation, QFutureInterfaceBasePrivate*);
using Invoke = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);

}  // namespace

void QThreadPool::start(QRunnable* runnable, int priority)
{
    static const Start start = real<Start>("_ZN11QThreadPool5startEP9QRunnablei");
    start(this, runnable ? new HandedOver(runnable) : nullptr, priority);
}

bool QThreadPool::tryStart(QRunnable* runnable)
{
    static const TryStart tryStart = real<TryStart>("_ZN11QThreadPool8tryStartEP9QRunnable");
    if (!runnable)
        return tryStart(this, runnable);
    auto* handed = new HandedOver(runnable);
    if (tryStart(this, handed))
        return true;
    handed->drop();
    return false;
}

void QThreadPool::startOnReservedThread(QRunnable* runnable)
{
    static const OnReserved onReserved = real<OnReserved>("_ZN11QThreadPool21startOnReservedThreadEP9QRunnable");
    onReserved(this, runnable ? new HandedOver(runnable) : nullptr);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (functionToRun)
        start(QRunnable::create(std::move(functionToRun)), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    if (!functionToRun)
        return false;
    QRunnable* runnable = QRunnable::create(std::move(functionToRun));
    if (tryStart(runnable))
        return true;
    delete runnable;
    return false;
}

void QThreadPool::startOnReservedThread(std::function<void()> functionToRun)
{
    if (functionToRun)
        startOnReservedThread(QRunnable::create(std::move(functionToRun)));
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret)
{
    static const Invoke invoke =
        real<Invoke>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    return invoke(object, slot ? new HandedCall(slot) : nullptr, type, ret);
}

void QFutureInterfaceBase::setContinuation(Continuation func, QFutureInterfaceBasePrivate* continuationFutureData)
{
    static const SetContinuation set =
        real<SetContinuation>("_ZN20QFutureInterfaceBase15setContinuationESt8functionIFvRKS_EEP27QFutureInterfaceBasePrivate");
    if (!func) {
        set(this, std::move(func), continuationFutureData);
        return;
    }
    // Told of the hand-over by its own address, which stays as the function is moved.
    struct Handed {
        Continuation func;
        void operator()(const QFutureInterfaceBase& ended) const
        {
            __tsan_acquire(const_cast<Handed*>(this));
            func(ended);
        }
    };
    Continuation wrapped = Handed{std::move(func)};
    __tsan_release(wrapped.target<Handed>());
    set(this, std::move(wrapped), continuationFutureData);
}

void QFutureInterfaceBase::setContinuation(Continuation func)
{
    setContinuation(std::move(func), nullptr);
}
