#include "ui/kit/modules/NoPeerConnections.h"

namespace nopeers {

namespace {

// A frame that stays on its first, empty document gets no run of its own:
// the page reaches its window through the frame element or by index, so the
// script clears each such window when its element is asked for it and
// whenever a node is inserted, and the cleared window clears its own frames
// the same way.
const char* const kBody = R"JS(
  const names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCSessionDescription',
                 'RTCIceCandidate', 'RTCRtpSender', 'RTCRtpReceiver', 'RTCRtpTransceiver', 'RTCDtlsTransport',
                 'RTCIceTransport', 'RTCSctpTransport', 'RTCCertificate', 'RTCDTMFSender', 'RTCStatsReport',
                 'RTCPeerConnectionIceEvent', 'RTCDataChannelEvent', 'RTCTrackEvent', 'RTCError', 'RTCErrorEvent',
                 'RTCEncodedAudioFrame', 'RTCEncodedVideoFrame', 'RTCDTMFToneChangeEvent',
                 'RTCPeerConnectionIceErrorEvent'];
  const cleared = new WeakSet();
  const clear = (w) => {
    try {
      if (!w || cleared.has(w)) return;
      cleared.add(w);
    } catch (e) { return; }
    for (const name of names) {
      try { delete w[name]; } catch (e) {}
      try { Object.defineProperty(w, name, {value: undefined, writable: false, configurable: false}); } catch (e) {}
    }
    const frames = () => { try { for (let i = 0; i < w.length; ++i) clear(w[i]); } catch (e) {} };
    for (const type of ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement', 'HTMLEmbedElement']) {
      let proto;
      try { proto = w[type] && w[type].prototype; } catch (e) {}
      if (!proto) continue;
      for (const key of ['contentWindow', 'contentDocument']) {
        const original = Object.getOwnPropertyDescriptor(proto, key);
        if (!original || !original.get) continue;
        const get = function () {
          const value = original.get.call(this);
          clear(key === 'contentWindow' ? value : value && value.defaultView);
          return value;
        };
        try { Object.defineProperty(proto, key, {get, enumerable: original.enumerable, configurable: false}); } catch (e) {}
      }
      const svg = proto.getSVGDocument;
      if (typeof svg === 'function') {
        const getSVGDocument = function () {
          const value = svg.call(this);
          clear(value && value.defaultView);
          return value;
        };
        try { Object.defineProperty(proto, 'getSVGDocument', {value: getSVGDocument, writable: false, configurable: false}); } catch (e) {}
      }
    }
    try { w.addEventListener('DOMNodeInserted', frames, true); } catch (e) {}
    frames();
  };
  clear(window);
)JS";

}  // namespace

QWebEngineScript script(Documents documents)
{
    // An empty frame or a srcdoc document takes its creator's origin; a file's is not a web one.
    const QString guard = documents == Documents::all
                              ? QString()
                              : QStringLiteral("if (/^https?:\\/\\//.test(String(self.origin))) return;\n");
    QWebEngineScript made;
    made.setName(QStringLiteral("tamsel-no-peer-connections"));
    made.setSourceCode(QStringLiteral("(() => {\n") + guard + QString::fromLatin1(kBody) + QStringLiteral("})();"));
    made.setInjectionPoint(QWebEngineScript::DocumentCreation);
    made.setWorldId(QWebEngineScript::MainWorld);
    made.setRunsOnSubFrames(true);
    return made;
}

}  // namespace nopeers
