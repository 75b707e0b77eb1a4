// An MCP server over Streamable HTTP that answers only with a bearer token
// its authorization server vouches for (RFC 7662 introspection), and says
// where that server is (RFC 9728 protected-resource metadata).
// Environment: PORT, MCP_PATH (default /mcp), ISSUER (the authorization server's issuer), and
// NODE_PATH with the test servers' node_modules.
const express = require('express');
const { z } = require('zod');
const { McpServer } = require('@modelcontextprotocol/sdk/server/mcp.js');
const { StreamableHTTPServerTransport } = require('@modelcontextprotocol/sdk/server/streamableHttp.js');
const { requireBearerAuth } = require('@modelcontextprotocol/sdk/server/auth/middleware/bearerAuth.js');
const { InvalidTokenError } = require('@modelcontextprotocol/sdk/server/auth/errors.js');
const { mcpAuthMetadataRouter, getOAuthProtectedResourceMetadataUrl } = require('@modelcontextprotocol/sdk/server/auth/router.js');

const port = Number(process.env.PORT);
const issuer = process.env.ISSUER;
const path = process.env.MCP_PATH || '/mcp';
const resource = new URL(`http://127.0.0.1:${port}${path}`);

const verifier = {
  async verifyAccessToken(token) {
    const answer = await fetch(`${issuer}/introspect`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ token }),
    });
    const body = await answer.json();
    if (!body.active) throw new InvalidTokenError('not vouched for');
    return { token, clientId: body.client_id, scopes: [], expiresAt: Math.floor(Date.now() / 1000) + 3600 };
  },
};

function build() {
  const server = new McpServer({ name: 'oauth-test', version: '1.0.0' });
  server.tool('mailbox_search', 'Searches the signed-in mailbox', { query: z.string() }, async ({ query }) => ({
    content: [{ type: 'text', text: `no mail for ${query}` }],
  }));
  return server;
}

const app = express();
app.use(express.json());
app.use(mcpAuthMetadataRouter({
  oauthMetadata: {
    issuer,
    authorization_endpoint: `${issuer}/authorize`,
    token_endpoint: `${issuer}/token`,
    response_types_supported: ['code'],
  },
  resourceServerUrl: resource,
}));
const bearer = requireBearerAuth({ verifier, resourceMetadataUrl: getOAuthProtectedResourceMetadataUrl(resource) });
app.post(path, bearer, async (req, res) => {
  const server = build();
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined });
  res.on('close', () => { transport.close(); server.close(); });
  await server.connect(transport);
  await transport.handleRequest(req, res, req.body);
});
app.all(path, (req, res) => res.status(405).set('Allow', 'POST').end());
app.listen(port, '127.0.0.1', () => console.log('listening'));
