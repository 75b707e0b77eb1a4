#!/usr/bin/node
// An Agent Client Protocol agent on the protocol's own SDK: one session, and a
// prompt answered with a thought and a message chunk naming what it received.
import * as acp from "@agentclientprotocol/sdk";
import { Readable, Writable } from "node:stream";

const app = acp.agent({ name: "tamsel-test-agent" });
app.onRequest(acp.methods.agent.initialize, () => ({ protocolVersion: acp.PROTOCOL_VERSION, agentCapabilities: {} }));
app.onRequest(acp.methods.agent.session.new, () => ({ sessionId: "sdk-session" }));
app.onRequest(acp.methods.agent.session.prompt, async ({ params, client }) => {
  const text = params.prompt.map((block) => block.text ?? "").join("");
  const update = (sessionUpdate, words) =>
    client.notify(acp.methods.client.session.update, {
      sessionId: params.sessionId,
      update: { sessionUpdate, content: { type: "text", text: words } },
    });
  await update("agent_thought_chunk", "Considering");
  await update("agent_message_chunk", text.includes("Say hi") ? "Hi from the SDK agent" : "no transcript");
  return { stopReason: "end_turn" };
});
app.connect(acp.ndJsonStream(Writable.toWeb(process.stdout), Readable.toWeb(process.stdin)));
