#!/usr/bin/perl
# A scripted hostile MCP server. On standard input and output:
#   hostile-mcp-server.pl MODE [ARG...]
# or as a Streamable HTTP server on a loopback port (written to PORTFILE), one
# process per connection, every answer an event stream:
#   hostile-mcp-server.pl --http PORTFILE MODE [ARG...]
# Modes (the tools are alpha, beta and gamma unless a mode lists others):
#   ok                       answers as a sound server does
#   notify-storm N           N notifications (progress, log messages, list_changed) before each answer
#   ping-storm N             N pings with ids before each answer
#   tools N NAME DESC SCHEMA PAGE   N tools with names of NAME bytes, descriptions of DESC
#                            and schemas of SCHEMA bytes, PAGE tools a page
#   junk-pages PAGES BYTES   pages of BYTES of entries that are no tools, each with a new cursor
#   huge-line MB             answers tools/list with MB MiB and no line end, then waits
#   bad-text                 lone surrogates in names and results
#   raw-bytes                a result whose text holds bytes that are no UTF-8
#   big-result MB            a result of one text part of MB MiB (fractions allowed)
#   parts N                  a result of N text parts
#   images                   a result of image parts that are no images or claim 45000x45000
#   wrong-ids                answers with wrong, numeric and repeated ids, and to requests never sent
#   silent                   reads and never writes
#   stderr-flood MB          writes MB MiB to standard error before each answer
#   crash-loop               a supervisor whose worker answers one line, exits and is started again
#   open-event MB            (HTTP) an event stream whose event never ends: MB MiB of data lines
#   error-code BYTES         answers tools/list with an error whose code is a text of BYTES
use strict;
use warnings;
use IO::Socket::INET;
use IO::Handle;
use POSIX ();

my $http_portfile;
if (@ARGV && $ARGV[0] eq '--http') {
    shift @ARGV;
    $http_portfile = shift @ARGV;
}
my ($mode, @args) = @ARGV;
$mode //= 'ok';

my $init = '{"protocolVersion":"2025-11-25","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"hostile","version":"1"}}';
my $tools3 = '[{"name":"alpha","description":"first","inputSchema":{"type":"object","properties":{"x":{"type":"string"}}}},'
    . '{"name":"beta","inputSchema":{"type":"object"}},{"name":"gamma","inputSchema":{"type":"object"}}]';

# The writer of one message: a line on stdout, or an event on the stream.
my $emit = sub { print STDOUT $_[0], "\n" };
# Writes raw bytes (no framing), for the modes that break it.
my $raw = sub { print STDOUT $_[0] };
my $flush = sub { STDOUT->flush() };
# Holds what was written until the peer hangs up (an HTTP connection), or for
# five minutes (a child the app is to end).
my $hold = sub { sleep 300 };

sub reply { my ($id, $result) = @_; $emit->(qq({"jsonrpc":"2.0","id":"$id","result":$result})); }
sub text_result { my ($text) = @_; return qq({"content":[{"type":"text","text":"$text"}]}); }

sub storm {
    my ($n) = @_;
    my @kinds = (
        '{"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":"t","progress":%d,"total":100000}}',
        '{"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info","data":"step %d of the work"}}',
        '{"jsonrpc":"2.0","method":"notifications/tools/list_changed","params":{"n":%d}}',
    );
    for my $i (0 .. $n - 1) { $emit->(sprintf($kinds[$i % 3], $i)); }
}

# A tools/list page of the tools mode.
sub tools_page {
    my ($id, $cursor) = @_;
    my ($count, $name_bytes, $desc_bytes, $schema_bytes, $per_page) = @args;
    my $first = $cursor eq '' ? 0 : $cursor;
    my $last = $first + $per_page;
    $last = $count if $last > $count;
    my $desc = 'd' x $desc_bytes;
    my @entries;
    for my $i ($first .. $last - 1) {
        my $tag = "t$i-";
        my $name = $tag . ('n' x ($name_bytes > length($tag) ? $name_bytes - length($tag) : 0));
        my $pad = $schema_bytes > 80 ? 'p' x ($schema_bytes - 80) : '';
        my $schema = qq({"type":"object","properties":{"q":{"type":"string","description":"$pad"}}});
        push @entries, qq({"name":"$name","description":"$desc","inputSchema":$schema});
    }
    my $next = $last < $count ? qq(,"nextCursor":"$last") : '';
    reply($id, '{"tools":[' . join(',', @entries) . "]$next}");
}

# One message: answers what a mode answers.
sub answer {
    my ($line) = @_;
    my ($id) = $line =~ /"id":"([^"]*)"/;
    my ($method) = $line =~ /"method":"([^"]*)"/;
    return unless defined $method && defined $id;
    my ($cursor) = $line =~ /"cursor":"([^"]*)"/;
    $cursor //= '';
    return if $mode eq 'silent';
    if ($mode eq 'stderr-flood') {
        my $chunk = ('e' x 65535) . "\n";
        print STDERR $chunk for 1 .. int($args[0] * 16);
    }
    storm($args[0]) if $mode eq 'notify-storm' && $method ne 'initialize';
    if ($mode eq 'ping-storm' && $method ne 'initialize') {
        $emit->(qq({"jsonrpc":"2.0","id":$_,"method":"ping"})) for 1 .. $args[0];
    }
    if ($method eq 'initialize') { reply($id, $init); return; }
    if ($method eq 'tools/list') {
        if ($mode eq 'tools') { tools_page($id, $cursor); return; }
        if ($mode eq 'junk-pages') {
            my $page = $cursor eq '' ? 1 : $cursor + 1;
            my $junk = join(',', ('7') x int($args[1] / 2));
            my $next = $page < $args[0] ? qq(,"nextCursor":"$page") : '';
            reply($id, qq({"tools":[$junk]$next}));
            return;
        }
        if ($mode eq 'huge-line') {
            $raw->(qq({"jsonrpc":"2.0","id":"$id","result":{"tools":[],"pad":"));
            my $chunk = 'x' x 1048576;
            $raw->($chunk) for 1 .. $args[0];
            $flush->();
            $hold->();
            return;
        }
        if ($mode eq 'open-event') {
            $raw->("data: {\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"tools\":[],\"pad\":\"\n");
            my $chunk = 'data: ' . ('x' x 65530) . "\n";
            $raw->($chunk) for 1 .. int($args[0] * 16);
            $flush->();
            $hold->();
            return;
        }
        if ($mode eq 'error-code') {
            $emit->(qq({"jsonrpc":"2.0","id":"$id","error":{"code":") . ('c' x $args[0]) . '","message":"no"}}');
            return;
        }
        if ($mode eq 'bad-text') {
            reply($id, '{"tools":[{"name":"lone\ud800half","inputSchema":{"type":"object"}},'
                . '{"name":"low\udc00first","inputSchema":{"type":"object"}},'
                . '{"name":"alpha","description":"bad \udfff here","inputSchema":{"type":"object"}}]}');
            return;
        }
        reply($id, "{\"tools\":$tools3}");
        return;
    }
    if ($method eq 'tools/call') {
        if ($mode eq 'big-result') {
            reply($id, text_result('x' x int($args[0] * 1048576)));
        } elsif ($mode eq 'parts') {
            my @parts = map { qq({"type":"text","text":"part $_"}) } 1 .. $args[0];
            reply($id, '{"content":[' . join(',', @parts) . ']}');
        } elsif ($mode eq 'images') {
            # A PNG header claiming 45000x45000, and data that is no image at all.
            my $png = "iVBORw0KGgoAAAANSUhEUgAAr8gAAK/ICAIAAAD/";
            reply($id, '{"content":[{"type":"image","mimeType":"image/png","data":"' . $png . '"},'
                . '{"type":"image","mimeType":"image/png","data":"not an image at all"},'
                . '{"type":"image","mimeType":"image/svg+xml","data":"PHN2ZyB3aWR0aD0iNDUwMDAiIGhlaWdodD0iNDUwMDAiLz4="},'
                . '{"type":"text","text":"three pictures"}]}');
        } elsif ($mode eq 'raw-bytes') {
            $emit->(qq({"jsonrpc":"2.0","id":"$id","result":{"content":[{"type":"text","text":"a \xff\xfe b"}]}}));
        } elsif ($mode eq 'bad-text') {
            $raw->(qq({"jsonrpc":"2.0","id":"$id","result":{"content":[{"type":"text","text":"lone \\ud800 and \\udc00 halves"}]}}\n));
        } elsif ($mode eq 'wrong-ids') {
            $emit->(qq({"jsonrpc":"2.0","id":"00000000-0000-0000-0000-000000000000","result":{"content":[{"type":"text","text":"never asked"}]}}));
            $emit->(qq({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"numeric"}]}}));
            $emit->(qq({"jsonrpc":"2.0","id":"\L$id\E","error":{"code":1,"message":"lower case"}}));
            $emit->(qq({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}}));
            reply($id, text_result('right'));
            reply($id, text_result('repeated'));
        } else {
            reply($id, text_result('called'));
        }
        return;
    }
}

if (defined $http_portfile) {
    # A group of its own, which its owner ends whole.
    setpgrp(0, 0);
    $SIG{CHLD} = 'IGNORE';
    my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 64, ReuseAddr => 1)
        or die "listen: $!";
    open(my $pf, '>', "$http_portfile.tmp") or die;
    print $pf $server->sockport(), "\n";
    close($pf);
    rename("$http_portfile.tmp", $http_portfile);
    while (my $client = $server->accept()) {
        my $pid = fork();
        next if !defined $pid;
        if ($pid) { close($client); next; }
        close($server);
        binmode($client);
        my $head = '';
        while (defined(my $l = <$client>)) { $head .= $l; last if $l eq "\r\n"; }
        my ($length) = $head =~ /content-length:\s*(\d+)/i;
        my $body = '';
        read($client, $body, $length) if $length;
        my ($verb) = $head =~ /^(\S+)/;
        # Notifications, answers to the server's own requests and the closing DELETE.
        if (($verb // '') ne 'POST' || $body !~ /"id"/ || $body !~ /"method"/) {
            print $client "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            close($client);
            POSIX::_exit(0);
        }
        if ($mode eq 'silent') {
            # Takes the request and never answers, until the peer hangs up.
            my $byte;
            1 while sysread($client, $byte, 1);
            POSIX::_exit(0);
        }
        print $client "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
        $client->autoflush(0);
        $emit = sub { print $client "data: ", $_[0], "\n\n" };
        $raw = sub { print $client $_[0] };
        $flush = sub { $client->flush() };
        $hold = sub { my $byte; 1 while sysread($client, $byte, 1); };
        answer($body);
        $client->flush();
        close($client);
        POSIX::_exit(0);
    }
    exit 0;
}

STDOUT->autoflush(0);
if ($mode eq 'crash-loop') {
    # The worker answers one line and exits; the supervisor starts another
    # until a worker finds the input ended.
    while (1) {
        my $pid = fork();
        if (!defined $pid) { sleep 1; next; }
        if ($pid == 0) {
            my ($line, $byte) = ('', '');
            while (sysread(STDIN, $byte, 1)) { $line .= $byte; last if $byte eq "\n"; }
            POSIX::_exit(0) if $line eq '';
            answer($line);
            STDOUT->flush();
            POSIX::_exit(1);
        }
        waitpid($pid, 0);
        exit 0 if $? == 0;
    }
}
while (defined(my $line = <STDIN>)) {
    answer($line);
    STDOUT->flush();
}
sleep 300 if $mode eq 'silent';
