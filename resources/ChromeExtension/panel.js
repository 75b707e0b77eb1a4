// The side panel: draws the view the app publishes and passes the user's
// message and approval answers to the service worker.

const port = chrome.runtime.connect({name: 'panel'});
const $ = (id) => document.getElementById(id);
let shownApproval = '';

function draw(snapshot) {
  const view = snapshot.view || {messages: [], busy: false, progress: ''};
  const state = $('state');
  state.textContent = snapshot.connected ? '已连接桌面端' : '未连接到 Tamsel 桌面端';
  state.classList.toggle('off', !snapshot.connected);

  const box = $('messages');
  const atBottom = box.scrollHeight - box.scrollTop - box.clientHeight < 40;
  box.replaceChildren();
  const rows = Array.isArray(view.messages) ? view.messages : [];
  if (rows.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'empty';
    empty.textContent = '在这里让 Tamsel 帮你浏览、读取或操作当前网页。';
    box.appendChild(empty);
  }
  for (const pair of rows) {
    if (!Array.isArray(pair) || pair.length < 2) continue;
    const row = document.createElement('div');
    row.className = 'row ' + (pair[0] === 'user' ? 'user' : 'assistant');
    row.textContent = String(pair[1]);
    box.appendChild(row);
  }
  if (atBottom) box.scrollTop = box.scrollHeight;

  const progress = $('progress');
  const text = view.progress || (snapshot.waiting ? '正在发送到桌面端…' : '');
  progress.hidden = !text && !view.busy;
  progress.textContent = text || '正在处理…';
  progress.classList.toggle('busy', !!view.busy);

  const approval = view.approval;
  $('approval').hidden = !approval;
  if (approval) {
    shownApproval = approval.id;
    $('approval-action').textContent = approval.action || '需要你的确认';
    $('approval-target').textContent = approval.target || '';
    const decided = snapshot.decided === approval.id;
    $('allow').disabled = decided;
    $('decline').disabled = decided;
  } else {
    shownApproval = '';
  }
  $('send').disabled = !!view.busy || snapshot.waiting;
}

port.onMessage.addListener((message) => {
  if (message && message.type === 'view') draw(message);
});

$('composer').addEventListener('submit', (event) => {
  event.preventDefault();
  const text = $('input').value.trim();
  if (!text || $('send').disabled) return;
  port.postMessage({type: 'send', text: text});
  $('input').value = '';
});
$('input').addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
    event.preventDefault();
    $('composer').requestSubmit();
  }
});
$('allow').addEventListener('click', () => port.postMessage({type: 'decide', id: shownApproval, ok: true}));
$('decline').addEventListener('click', () => port.postMessage({type: 'decide', id: shownApproval, ok: false}));
