/*
 * Judges a user's message by pattern matching alone: how heavy the turn is, whether it needs
 * tools, and whether it is a quick inspection, a standalone creation or a simple web lookup. Each
 * public method normalises the text, then runs tests in a fixed order in which an early match
 * settles the answer, so moving a test changes results. All of them share one set of compiled
 * patterns. needsTools() and isLightweightLookup() also build on classify(), and the lookup test
 * can walk back through earlier user messages to find what a short follow-up belongs to.
 */
#include "trace/TurnComplexity.h"

#include "base/IcuRegex.h"
#include "base/Keywords.h"
#include "base/LoweredText.h"
#include "base/Text.h"
#include "trace/HeuristicText.h"

#include <algorithm>
#include <vector>

using heuristictext::hasLineBreak;
using heuristictext::lowerTrimmed;

namespace {

// A pattern and the words it cannot match without (none: searched always). A search for a pattern tries each place
// of a long text in turn; a text that holds none of the words is passed over at once.
struct Part {
    // Whatever this can match has to contain at least one word of needs. A word missing there
    // loses matches silently, because the pattern is then not tried at all.
    IcuRegex pattern;
    QStringList needs;
    bool contains(QStringView text) const
    {
        return (needs.isEmpty() || keywords::containsAny(text, needs)) && pattern.contains(text);
    }
};

// build() fills this by position. Nearly all members have the same type, so a member added or
// moved here without the same change in build()'s return compiles and swaps patterns unnoticed.
struct Patterns {
    IcuRegex officeFormats, artifactEdit, lookupExclusions, fileIntent, deliverableAction, execution,
        projectReference, inlineRewrite, translation, conversation, unitConversion, definition, restatement,
        complexRequest, localSubject, resumeRequest, urlLike, multiStep, timeWord, liveTopic, liveQuestion,
        availability, portNumber, keepCodeRequest, whatIsQuestion, localContext, webSearch, recheckWord, greeting,
        arithmetic, nameBrainstorm, skipTests, creationVerb, howToQuestion, engineeringWork, automationWork,
        standaloneKind, lookupTopic, searchRequest, opinionLead, cityQuestion, shortAnswer, instructionLead,
        followUpFrame, timeSlot, currencyName, heavyOperation, inspectionWord, localAddress, urlText, macModel,
        localSubjectWords;
    // The alternatives of localSubject, of execution after its deliverable action and of conversation, each
    // searched on its own: a search for one of many alternatives tries every place of a long text one by one.
    std::vector<Part> localSubjectParts, executionRest, conversationParts;
    // The same patterns as multiStep and timeWord behind a word check. needsTools() uses these
    // because its text has no length limit; the plain ones serve the callers that test short text.
    Part multiStepPart, timeWordPart;
};

// Assembles the patterns from shared fragments. The fragments are wrapped in a group where they
// hold alternatives and are followed by more, since a bare | would otherwise split the whole
// surrounding pattern.
Patterns build()
{
    // Only Latin letters beside "word" rule it out: "password" doesn't match, while "用word写" does,
    // although no space separates the word from the Chinese.
    const QString officeFormats = QString::fromUtf8(R"re(excel|xlsx|工作簿|(?<![a-z])(?:microsoft)?word(?![a-z])|docx|pptx?|pdf)re");
    const QString recentTarget = QString::fromUtf8(R"re((?:给|把|对|在)\s*(?:刚才|上面|前面|上个|上一[个份张页]|那[个份张页表]))re");
    const QString actionVerb = QString::fromUtf8(R"re((?:弄|搞|整|排|汇总|统计|导出|另存|存成|存为|存下来|转成|转换成|做成|合并|拆分|提取|清洗|拟|写|制作|创建|生成|做|改|编辑|加上|增加|开发|实现))re");
    const QString sentenceWord = QString::fromUtf8(R"re((?:(?:下面|以下)?这?一?(?:句(?:话|子)?|段(?:话|文字|文本)?)))re");
    const QString languageName = QString::fromUtf8(R"re((?:英文|英语|中文|汉语|普通话|法语|法文|德语|德文|日语|日文|韩语|韩文|西班牙语|俄语))re");
    const QString unitName = QString::fromUtf8(R"re((?:千米|公里|米|厘米|毫米|千克|公斤|克|毫克|升|毫升|小时|分钟|秒))re");
    const QString askPrefix = QString::fromUtf8(R"re((?:请问|帮我|请)?\s*)re");
    const QString englishWord = QString::fromUtf8(R"re([a-z][a-z'’-]*(?: [a-z][a-z'’-]*){0,2})re");
    const QString conceptName = QString::fromUtf8(R"re((?:光合作用|蒸发|扩散|分数|质数|素数|勾股定理|比喻|拟人|二进制|正则表达式|内存泄漏))re");
    const QString previousReply = QString::fromUtf8(R"re((?:(?:你的|你)?(?:刚才的?|上一条|上一个|上次的?|前面的?|上面的?)(?:的)?(?:回复|回答|解释|内容|那段话|这段话)|你(?:刚才说的|上面说的)))re");
    // Every piece is optional, so this also matches nothing: a request may open with the verb
    // itself or with "继续，请帮我" before it.
    const QString taskLead = QString::fromUtf8(R"re((?:(?:继续|接着)[，,、 ]*\s*)?(?:(?:请|麻烦你?|能(?:不能|否)|可不可以)\s*)?(?:帮我\s*)?)re");
    const QString localSubject1 = QString::fromUtf8(R"re(本机|本地|电脑|机器上|这台机器|系统盘|操作系统|我的系统|什么系统|系统里|系统上|硬件|显卡|主板|机型|磁盘|硬盘|存储空间|内存|处理器|电池|电量|端口|监听|进程|网络|网卡|剪[贴切]板|环境变量|系统环境|系统版本|系统信息|系统配置|开发环境|运行环境|已安装|装(?:了|的|没装|着)|桌面|文稿|文档|下载|主目录|项目|目录|文件|仓库|提交记录|提交历史|浏览器|标签页|窗口|开着.{0,5}(?:应用|软件)|(?:应用|软件).{0,5}开着|运行.{0,4}(?:应用|程序)|(?:应用|程序).{0,4}运行)re");
    // The guards on both sides keep short words from matching inside longer ones: "ram" isn't
    // found in "program", nor "path" in "empathy".
    const QString localSubject2 = QString::fromUtf8(R"re((?<![a-z0-9])(?:machine|computer|laptop|mac|macos|os|hostname|uptime|hardware|cpu|gpu|disk|memory|ram|battery|ports?|listening|process(?:es)?|pids?|ip(?:v[46])?|network|clipboard|environment|path|terminal|installed|cli|desktop|documents|downloads|home directory|director(?:y|ies)|folders?|files?|projects?|repo(?:sitory)?|git|commits?|chrome|safari|firefox|browser|tabs?|apps?|applications?|windows?)(?![a-z0-9]))re");
    // A name with a letter, then its version: tried once at the start of each run of name characters, so a
    // run of any length is read once.
    const QString localSubject3 = QString::fromUtf8(R"re((?<![a-z0-9.+-])[0-9.+-]*+[a-z][a-z0-9.+-]*+\s*的?\s*版本(?!.{0,4}最新)|(?:which|what) version of .{1,35}(?:installed|running|do i have))re");
    // Recognises numeric addresses by shape only: four groups of one to three digits, with no
    // check that a group is at most 255. It is also used on its own as localAddress.
    const QString localSubject4 = QString::fromUtf8(R"re((?<![a-z0-9])(?:localhost|(?:\d{1,3}\.){3}\d{1,3}|\[[a-f0-9:]+\]|[a-z0-9.-]+\.(?:local|lan|internal))(?![a-z0-9]))re");
    const QString localSubject = QStringList{localSubject1, localSubject2, localSubject3, localSubject4}.join(u'|');
    // The English words are searched apart, where one of them stands at all.
    const QStringList localSubjectParts{localSubject1, localSubject3, localSubject4};
    // Runs parallel to localSubjectParts. Only the version pattern has words to check first, and
    // each of its two forms contains one of them; the empty lists mean that the part is searched
    // each time.
    const QList<QStringList> localSubjectNeeds{{}, {QStringLiteral("版本"), QStringLiteral("version of")}, {}};
    // Starts with all of localSubject, so a question about the user's own machine is kept out of
    // the quick web lookup whatever else it says.
    const QString lookupExclusions = localSubject + QString::fromUtf8(R"re(|)re") + QString::fromUtf8(R"re(^(?:ls|pwd|cd|cat|mkdir|git|curl|wget|npm|npx|bash|zsh|swift (?:test|build))\b|实现|制作|开发|新建|创建|编辑|修改|导出|绘制|生成|写(?:个|一|首|段|篇)|画(?:个|一|张)|文件|目录|磁盘|网盘|插件|角色|皮肤|代码|终端|命令|脚本|仓库|工作区|桌面|窗口|控件|按钮|填表|表单|登陆|点开|点进|存成|存到|另存|写成|编写|工程|构建|测试|项目|浏览器|截图|壁纸|上传|表格|\b(?:file|folder|directory|terminal|shell|project|repository|button|form|plugin|skin|login|log in|desktop|window|script|code)\b)re");
    // The single character 存 asks for saving only outside common compounds: the guards skip 内存, 缓存
    // and 库存 before it, and 存在, 存储 and 存款 after it.
    const QString fileIntent = QString::fromUtf8(R"re(保存|另存|(?<![内缓库生留])存(?![在储款])|导出|文件|表格|文档|html?|csv|)re") + officeFormats;
    const QString artifactEdit = recentTarget + QString::fromUtf8(R"re(|刚才|上面|上一[个份张页]|再加|加上|增加|改成)re");
    const QString deliverable = QString::fromUtf8(R"re((?:)re") + officeFormats + QString::fromUtf8(R"re(|表格|csv|文档|报告|报表|清单|账单|报价单|合同|协议|简历|看板|图表|计算器|计时器|番茄钟|小工具|小游戏|组件|动画|服务|接口|网页|页面|html|文件))re");
    // Accepts both orders, the verb first as in "写一份报告" or the deliverable first as in "报告帮我写".
    // [\s\S] lets the gap run across line breaks, which a plain dot would not.
    const QString deliverableAction = actionVerb + QString::fromUtf8(R"re([\s\S]{0,100})re") + deliverable + QString::fromUtf8(R"re(|)re") + deliverable + QString::fromUtf8(R"re([\s\S]{0,100})re") + actionVerb;
    // Its alternatives one by one (execution: the deliverable action or any of them).
    const QStringList executionRest{
        QString::fromUtf8(R"re((?:查看|看看|看一下|查一下|查查|检查|核对|确认|瞧瞧|帮我看).{0,36}(?:客户端|电脑|本机|账号|账户|额度|配额|余额|流量|订阅|梯子|节点|代理|邮箱|设置|后台|控制台))re"),
        QString::fromUtf8(R"re((?:电脑|本机).{0,16}(?:装没装|装了没|有没有装)|(?:额度|配额|余额|流量).{0,6}(?:还剩|还[有能]用?|剩余).{0,4}多少)re"),
        QString::fromUtf8(R"re((?:我的|本机|电脑(?:上|里)?|客户端(?:里|上)?).{0,24}(?:账号|账户|额度|配额|余额|流量|订阅|梯子|代理|邮箱|软件|客户端))re"),
        QString::fromUtf8(R"re(打开|点击|按下|填写|截图|切换|上传|下载|发送|发给|保存|写入|读取|删除|安装|登录|部署|编译|运行|执行|测试一下|跑一下|修复|重构|调试|构建|搭建)re"),
        QString::fromUtf8(R"re((?:修改|检查|编辑|查看|看一下|看看|识别|操作|创建|生成|制作|开发|连接|启动|写|做).{0,36}(?:文件|网页|网站|页面|目录|代码|脚本|项目|仓库|命令|插件|网盘|终端|角色|皮肤|窗口|应用|按钮|程序|浏览器|软件|桌面|屏幕|控件|html|chrome|finder))re"),
        QString::fromUtf8(R"re((?:识别|提取).{0,12}文字|(?:页面|代码|文件|目录|角色|皮肤|插件|按钮).{0,12}(?:改成|换成|改为|删掉|移除))re"),
        QString::fromUtf8(R"re((?:列出|有哪些|找出).{0,16}(?:文件|目录|窗口|应用|插件|终端|皮肤|角色))re"),
        QString::fromUtf8(R"re((?:read|list|write|edit|modify|inspect|check|test)\s+[^.!?\n]{0,40}(?:\bfiles?\b|\bfolders?\b|\bdirector(?:y|ies)\b|\bcode\b|\bproject\b|\brepo\b|\bwindow\b|\bpage\b))re"),
        QString::fromUtf8(R"re((?<![a-z])(?:open|click|upload|download|send|save|install|deploy|execute|run|build|debug|fix|commit|push|launch)(?![a-z]))re"),
    };
    // Starts with an empty list for each alternative; the numbers 7 and 8 below are positions in
    // executionRest. An alternative inserted before them shifts the positions, and the English
    // words would then guard the wrong pattern.
    QList<QStringList> executionRestNeeds(executionRest.size());
    executionRestNeeds[7] = QStringList{QStringLiteral("read"), QStringLiteral("list"), QStringLiteral("write"),
                                        QStringLiteral("edit"), QStringLiteral("modify"), QStringLiteral("inspect"),
                                        QStringLiteral("check"), QStringLiteral("test")};
    executionRestNeeds[8] = QStringList{
        QStringLiteral("open"),   QStringLiteral("click"),   QStringLiteral("upload"), QStringLiteral("download"),
        QStringLiteral("send"),   QStringLiteral("save"),    QStringLiteral("install"), QStringLiteral("deploy"),
        QStringLiteral("execute"), QStringLiteral("run"),    QStringLiteral("build"),  QStringLiteral("debug"),
        QStringLiteral("fix"),    QStringLiteral("commit"),  QStringLiteral("push"),   QStringLiteral("launch")};
    // The joined form, for eligible(), whose text is at most 220 characters long. needsTools()
    // tests the deliverable action and the rest separately instead.
    const QString execution = deliverableAction + u'|' + executionRest.join(u'|');
    const QString projectReference = recentTarget + QString::fromUtf8(R"re(|(?:这[个份张]|当前|本地|本机|我们|我的|上面|刚才|工作)(?:的)?(?:项目|仓库|文件|目录|网页|页面|表格|工作簿|报告|文档|看板|应用|窗口|代码|终端)|(?:项目|仓库|代码库|文件夹?|目录|网页|窗口|桌面|屏幕)(?:中|里|内|上)|网盘|附件)re");
    // Both forms demand the text to work on after a separator: "润色一下这句话：我到了" matches, while
    // "润色一下这句话" alone doesn't, as there is nothing to rewrite yet.
    const QStringList inlineRewriteParts{
        QString::fromUtf8(R"re(^(?:请你?)?\s*(?:帮我|麻烦你?)?\s*(?:润色|改写|纠错|纠正)(?:一下)?)re") + sentenceWord + QString::fromUtf8(R"re(?\s*[:：]\s*\S.*$)re"),
        QString::fromUtf8(R"re(^(?:请你?)?\s*(?:帮我|麻烦你?)?\s*(?:(?:润色|改写|纠错|纠正)(?:一下)?)re") + sentenceWord + QString::fromUtf8(R"re(|(?:把|将))re") + sentenceWord + QString::fromUtf8(R"re((?:改得|改成|写得|润色得?|改写得?)更?(?:礼貌|正式|简洁|通顺|自然|委婉|高情商|客气|专业|温和)*(?:一点)?)[，,：:\s]+[^，,：:\s].*$)re"),
    };
    const QString inlineRewrite = inlineRewriteParts.join(u'|');
    const QStringList translationParts{
        QString::fromUtf8(R"re(^(?:请你?)?\s*(?:帮我|麻烦你?)?\s*(?:把|将)\s*)re") + sentenceWord + QString::fromUtf8(R"re(\s*(?:翻译|翻)(?:成|为|用|到)?\s*(?:地道(?:的)?|自然(?:的)?|正式(?:的)?)?)re") + languageName + QString::fromUtf8(R"re([，,：:\s]*[^，,：:\s].*$)re"),
        QString::fromUtf8(R"re(^(?:请你?|帮我|麻烦你?)?\s*(?:(?:把|将)(?:下面|以下|这)?一?句(?:话|子)?\s*)?(?:翻译|翻)(?:成|为|用|到)?\s*)re") + languageName + QString::fromUtf8(R"re(\s*[:：]\s*\S.*$)re"),
        QString::fromUtf8(R"re(^(?:请你?|帮我|麻烦你?)?\s*(?:把|将)\s*[「“"][^」”"]+[」”"]\s*(?:翻译|翻)(?:成|为|用|到)\s*)re") + languageName + QString::fromUtf8(R"re($)re"),
        QString::fromUtf8(R"re(^(?:英文|英语|中文|汉语|普通话|法语|法文|德语|德文|日语|日文|韩语|韩文|西班牙语|俄语)怎么说\s*[:：]\s*\S.*$)re"),
        QString::fromUtf8(R"re(^(?:please )?translate\s+(?:(?:this|the following)(?: text)?\s+)?(?:into |to )?(?:english|chinese|mandarin|japanese|korean|french|german|spanish|russian)\s*[:：]\s*\S.*$)re"),
    };
    const QString translation = translationParts.join(u'|');
    // Needs a count as well as a noun: "想5个名字" matches, "想名字" doesn't.
    const QString nameBrainstorm = QString::fromUtf8(R"re((?:想|起|取|推荐|给我|脑暴|构思)(?:出|一下)?\s*(?:[0-9一二两三四五六七八九十几]+\s*个|一些|一批).{0,32}(?:名字|名称|主题|点子|创意|标题|口号|标语))re");
    // Each alternative of the rewrite and translation forms starts at the text's start.
    QStringList conversationParts = inlineRewriteParts + translationParts;
    // These come after the anchored rewrite and translation forms and can match anywhere in the
    // text. In needsTools() a match means an answer without tools, but only once the tests for
    // work to be done have failed.
    conversationParts += QStringList{
        nameBrainstorm,
        QString::fromUtf8(R"re(什么|为何|为什么|怎么|如何|多少|几[个天号点]|是谁|区别|哪(?:个|些|里|天)|意思|对吗|[吗呢？?]\s*[。！!]*$)re"),
        QString::fromUtf8(R"re(解释|介绍|讲讲|聊聊|聊天|谈谈|举例|举个例|说说|总结|概括|翻译|润色|改写|纠错|我想问|回答|我觉得|心情|开心|难过|好累|无聊|好久不见)re"),
        QString::fromUtf8(R"re((?:写|拟|起草|编|讲|来).{0,32}(?:文案|标题|标语|祝福|贺词|开场白|通知|短信|邮件|故事|童话|笑话|诗|文章|短文|信|段话|邀请函|发言稿))re"),
        QString::fromUtf8(R"re((?<![a-z])(?:what|why|how|who|which|explain|describe|summari[sz]e|translate|rewrite|paraphrase|tell me|write (?:a|an|some) (?:poem|story|letter|email|essay))(?![a-z]))re"),
    };
    const QString conversation = conversationParts.join(u'|');
    // Covers the whole text from number to target unit, as in "5公里等于多少米". Anything added after it,
    // such as a second request, prevents the match.
    const QString unitConversion = QString::fromUtf8(R"re(^(?:请问)?\s*\d+(?:\.\d+)?\s*)re") + unitName + QString::fromUtf8(R"re(\s*(?:等于|有|换算成|换成|转成|是|合)\s*(?:多少|几)?\s*)re") + unitName + QString::fromUtf8(R"re((?:是多少|多少)?$)re");
    // The subject is limited to a short English word or phrase, an abbreviation of two to eight
    // letters, or a concept from the fixed list. A question about another concept isn't matched
    // here and is left to the broader whatIsQuestion.
    const QString definition = QString::fromUtf8(R"re(^)re") + askPrefix + QString::fromUtf8(R"re((?:英文|英语)(?:单词|词组)?\s*[「“"]?)re") + englishWord + QString::fromUtf8(R"re([」”"]?\s*(?:是什么|是什么意思|什么意思|怎么读|怎么翻译)$)re") + u'|' + QString::fromUtf8(R"re(^)re") + askPrefix + QString::fromUtf8(R"re((?:[a-z]{2,8}|)re") + conceptName + QString::fromUtf8(R"re()\s*(?:是什么|是什么意思|什么意思|的含义)$)re") + u'|' + QString::fromUtf8(R"re(^)re") + askPrefix + QString::fromUtf8(R"re((?:什么是|什么叫|(?:简单)?解释(?:一下)?)\s*)re") + conceptName + QString::fromUtf8(R"re($)re") + u'|' + QString::fromUtf8(R"re(^what (?:does [a-z][a-z'’-]*(?: [a-z][a-z'’-]*){0,2} mean|is (?:photosynthesis|a prime number|an algorithm|a metaphor|the pythagorean theorem))$)re");
    // Matches requests to shorten or simplify the previous reply, such as "用一句话概括一下". They make
    // sense only together with that reply, so classify() gives them contextualReply and not
    // quickReply.
    const QString restatement = QString::fromUtf8(R"re(^(?:请|帮我)?\s*用(?:一两句|一句|两句)话(?:说(?:一下|清楚)?|讲(?:一下|清楚)?|概括(?:一下)?|总结(?:一下)?)(?:吧|可以吗)?$)re") + u'|' + QString::fromUtf8(R"re(^(?:请|帮我|能不能)?\s*(?:再)?(?:说|解释|讲)(?:得)?(?:再)?(?:简单|直白|简短|通俗)(?:一)?点(?:吧|可以吗)?$)re") + u'|' + QString::fromUtf8(R"re(^(?:请|帮我)?\s*(?:简单|直白|简短|通俗)(?:一)?点(?:说|讲|解释)(?:吧)?$)re") + u'|' + QString::fromUtf8(R"re(^(?:请|帮我)?\s*(?:把|将)\s*)re") + previousReply + QString::fromUtf8(R"re(\s*用(?:一两句|一句|两句)话(?:概括|总结|说明|说|讲)(?:一下|清楚|吧)?$)re") + u'|' + QString::fromUtf8(R"re(^(?:请|帮我)?\s*(?:概括|总结)(?:一下)?\s*)re") + previousReply + QString::fromUtf8(R"re((?:吧)?$)re") + u'|' + QString::fromUtf8(R"re(^(?:please )?(?:say (?:that|it) in (?:one sentence|a sentence)|summari[sz]e (?:that|your last (?:reply|answer))|explain (?:that|it) (?:again,? )?more simply)(?: please)?$)re");
    // In the Chinese form the verb has to open the request, after taskLead at most, and the
    // technical noun has to follow within 48 characters of the same sentence: "帮我写一个网页" matches, a
    // noun after 。 doesn't.
    const QString complexRequest = QString::fromUtf8(R"re(^)re") + taskLead + QString::fromUtf8(R"re((?:设计并|分析并)?(?:实现|搭建|开发|编写|写|创建|做|制作|修改|改|修复|重构|排查|优化|迁移|构建|编译|运行|部署|测试|调试|审查|检查)\s*[^\n。！？!?]{0,48}(?:代码|源码|程序|脚本|项目|应用|网页|网站|接口|组件|页面|仓库|工程|软件|插件|服务|测试|构建|html|javascript|typescript|python|swift|app\b|api\b))re") + u'|' + QString::fromUtf8(R"re(^)re") + taskLead + QString::fromUtf8(R"re((?:详细|深入|系统|全面|综合)地?\s*(?:分析|比较|研究|评估|论证|规划|排查))re") + u'|' + QString::fromUtf8(R"re(^(?:please\s+)?(?:(?:help me|can you)\s+)?(?:implement|write|build|develop|refactor|debug|fix|test|deploy|review|investigate)\s+[^\n!?]{0,52}\b(?:code|script|app|api|website|html|javascript|typescript|python|swift|project|component|repo|repository|tests|server|service|bug)\b)re") + u'|' + QString::fromUtf8(R"re(^(?:give me |do |provide )?(?:a )?(?:detailed|systematic|in[- ]depth|thorough|comprehensive)\s+(?:analysis|comparison|review|assessment)\b)re");
    // 继续 counts only at the end of the text, before punctuation or a space, or before one of the
    // listed words, so a term like "继续教育" isn't taken for a request to resume.
    const QString resumeRequest = QString::fromUtf8(R"re(^(?:请|帮我)?(?:继续(?:$|[，,。！？!\s]|上次|上一步|刚才|处理|完成|做)|接着(?:上次|刚才|做)|从上次(?:中断|停下)|resume\b|continue\b))re");
    // Broader than web links: it also takes paths, a $ followed by a name, and names with an
    // extension such as "readme.md".
    const QString urlLike = QString::fromUtf8(R"re((?<![a-z0-9+.-])[a-z][a-z0-9+.-]*://|www\.|[/\\][\w.~%-]|(?<![a-z0-9_-])[a-z0-9_-]+\.[a-z]{2,}|\$[a-z][\w-]*)re");
    // The connecting word must stand directly before an action, apart from spaces: "查天气然后发给我"
    // matches through 然后 and 发, while a 然后 within a narrative doesn't.
    const QString multiStep = QString::fromUtf8(R"re((?:然后|并且?|再|顺便|顺手|接着|另外|同时|\balso\b|\bthen\b|\band please\b)\s*(?:帮我|给我|请|去|查|看|打开|发|保存|创建|运行|部署|测试|写|改|搜|读|翻译|总结|润色|打电话|联系|点击|添加|切换|删除|上传|下载|登录|提醒|订|买|save|find|search|write|send|run|deploy|open|call|delete|download))re");
    const QString timeWord = QString::fromUtf8(R"re(今天|明天|昨天|最新|当前|现在|近期|最近|这几天|本周|实时|目前|现任|今日|(?<![a-z])(?:today|tomorrow|latest|current(?:ly)?|recent|this week|now)(?![a-z]))re");
    // Too broad to decide alone, since 价格 or version occur in many texts. Its users pair it with
    // timeWord: "今天" together with "气温" asks for live data.
    const QString liveTopic = QString::fromUtf8(R"re(带伞|天气|气温|几度|温度|下雨|降温|汇率|股价|价格|行情|新闻|版本|首相|总统|比分|热搜|weather|temperature|forecast|exchange rate|stock|price|news|version|prime minister|president|score|trending)re");
    const QString liveQuestion = QString::fromUtf8(R"re(天气预报|天气(?:怎么样|如何)|会下雨吗|(?:美元|人民币|欧元|日元|英镑).*(?:换|兑|等于).*(?:美元|人民币|欧元|日元|英镑)|(?:股价|汇率|比分).*(?:多少|怎么样)|(?:首相|总统)(?:是?谁|叫什么))re");
    const QString availability = QString::fromUtf8(R"re(补货|有货|缺货|库存|售罄|上新|开售|发售|上线|发布|发了没|更新了|挂了|崩了|宕机|能打开|打不开|多少钱|降价|涨价|优惠|活动|套餐|\b(?:restock(?:ed)?|in stock|out of stock|sold out|down|outage|released?|pricing)\b|(?:帮我看下|看一下|看看)\s*(?:[a-z0-9.-]{2,}|.{1,16}(?:官网|网站|服务状态)))re");
    const QString portNumber = QString::fromUtf8(R"re(端口\s*\d+)re");
    const QString keepCodeRequest = QString::fromUtf8(R"re((?:不要|不用|无需|别)(?:修改|改动|改)代码)re");
    // The text has to be one short question and nothing else: after the opening come at most 60
    // characters without a comma, semicolon, colon or line break, then an optional end mark.
    const QString whatIsQuestion = QString::fromUtf8(R"re(^(?:请问\s*)?(?:什么是|什么叫|解释一下什么是|what (?:is|are) )[^，,。；;：:\n！？!?]{1,60}[？?。.]?$)re");
    const QString localContext = QString::fromUtf8(R"re(本机|本地|我的|我电脑|目前|当前|现在|占用|可用|剩余|还剩|已安装|(?<![a-z])(?:my|our|this machine|on (?:the|port)|in (?:the|this)|the clipboard|git status|current|latest|last|installed|available|remaining|currently|in use|listening|using|running|open|free space)(?![a-z]))re");
    const QString webSearch = QString::fromUtf8(R"re(搜索|搜一下|搜一搜|查一下|查查|帮我查|查询|联网|上网|检索|查找|访问|浏览|(?<![a-z])(?:search|browse|look up|google|fetch)(?![a-z]))re");
    const QString recheckWord = QString::fromUtf8(R"re(检查|验证|改动|改成|修改|重试|构建|测试是否|跑一遍|再跑|重跑|(?<![a-z])(?:check|verify|retry|edit|test)(?![a-z]))re");
    const QString greeting = QString::fromUtf8(R"re(^(?:hi|hey|hello|good morning|good night|thanks|thank you|你好|您好|嗨|哈喽|早上好|中午好|下午好|晚上好|晚安|谢谢(?:你|啦|啊)?|多谢|辛苦了|你是谁|你是什么(?:大)?模型|你叫什么(?:名字)?|你能做什么|👋)$)re");
    const QString arithmetic = QString::fromUtf8(R"re(^(?:(?:请)?(?:帮我)?(?:算(?:一下)?|计算)\s*|(?:what is|calculate)\s+)?\d+(?:\.\d+)?(?:\s*[+＋\-−－*×x÷/]\s*\d+(?:\.\d+)?){1,6}\s*(?:(?:等于|是|得)\s*(?:多少|几)|=)?$)re");
    const QString skipTests = QString::fromUtf8(R"re((?:不需要|无需|不用|不要|跳过)(?:运行|执行|进行)?(?:任何|单元)?测试|\b(?:no|without|skip) (?:any )?tests?(?:ing)?\b)re");
    const QString creationVerb = QString::fromUtf8(R"re(创建|新建|生成|制作|绘制|编写|开发|实现|搭建|(?:写|画|做|弄|搞|整)(?:一|个|张|份)|\b(?:create|generate|draw|write|make|build|design)\b)re");
    const QString howToQuestion = QString::fromUtf8(R"re(^(?:请(?:问|解释)?|能否)?(?:如何|怎么|解释|教我)|^(?:please )?(?:how (?:do|can|to)|explain)\b|(?m:^\s*\$[a-z][a-z0-9-]*\b))re");
    const QString engineeringWork = QString::fromUtf8(R"re(修改|改动|修复|排查|重构|调试|检查|部署|编译|测试|多文件|已有项目|现有项目|\b(?:edit|modify|fix|debug|inspect|refactor|deploy|compile|tests?|multi[- ]file|existing project)\b)re");
    const QString automationWork = QString::fromUtf8(R"re(终端命令|运行命令|执行命令|启动服务|浏览器自动化|自动化登录|截图|(?:启动|使用|用)(?:外部)?(?:浏览器|chrome|safari).{0,20}(?:打开|访问|输入|点击|登录)|(?:打开|操作|操控|切换|控制|点击|访问|登录|登陆).{0,16}(?:浏览器|chrome|safari|网页|网站|桌面|窗口|访达)|(?:浏览器|chrome|safari|桌面|窗口|访达).{0,20}(?:登录|登陆|点击|切换|打开|操控)|(?:然后|并|再)(?:登录|登陆|点击|截图)|\b(?:open|control|switch|automate)\b.{0,32}\b(?:browser|chrome|safari|window|desktop|finder)\b|\b(?:log in to|sign in to|click on|run the command)\b)re");
    const QString standaloneKind = QString::fromUtf8(R"re(html?|svg|网页动画|看板|计算器|计时器|番茄钟|小工具|单页|小游戏|演示页|(?:独立|单文件|一个|一份).{0,15}脚本|\b(?:single[- ]page|mini[- ]game|demo page|(?:standalone|single[- ]file) .{0,16}script)\b)re");
    const QString lookupTopic = QString::fromUtf8(R"re(带伞|天气|气温|降雨|下雨|降水|汇率|股价|比分|热搜|新闻|最新版本|现任.{0,12}(?:总统|首相)|\b(?:weather|forecast|exchange rates?|stock price|news|scores?)\b)re");
    const QString searchRequest = QString::fromUtf8(R"re((?:查一下|查查|帮我查|搜一下|搜一搜|查询|搜索|检索|look up|search for)\s*\S)re");
    const QString opinionLead = QString::fromUtf8(R"re(^(?:我喜欢|我讨厌|我觉得|为什么|解释|什么是|what is (?:a |an )))re");
    const QString cityQuestion = QString::fromUtf8(R"re((哪[个座里].{0,6}(?:城市|地区)|所在(?:的)?城市|which city|what city))re");
    // Two to eight Chinese characters, or 2 to 31 characters of Latin text, with nothing else
    // around them: the size of a reply like "上海" to a question about the city.
    const QString shortAnswer = QString::fromUtf8(R"re(^(?:我在)?[\p{Han}]{2,8}[。！]?$|^[a-z][a-z '-]{1,30}$)re");
    const QString instructionLead = QString::fromUtf8(R"re(^(?:请|帮|写|做|来|讲|说|画|不要|不用|算了|好的|好吧|知道了|没事|明白|ok\b|never mind|please|tell|write|make|stop))re");
    // Used with removing(), which cuts the opening and the ending in one call: "那明天呢" becomes
    // "明天". What remains has to be a time slot, currency or city by itself.
    const QString followUpFrame = QString::fromUtf8(R"re(^(?:那|换成|我在)|(?:怎么样|如何|呢)$)re");
    const QString timeSlot = QString::fromUtf8(R"re(^(?:今[天晚]|明[天晚]|后天|昨天|周[一二三四五六日末]|下周|下午|傍晚|夜间|未来[一二三四五六七\d]+天)$)re");
    const QString currencyName = QString::fromUtf8(R"re(^(?:美元|欧元|英镑|日元|人民币|港币|澳元|加元|usd|cny|eur|gbp|jpy)(?:兑(?:美元|人民币|欧元))?$)re");
    // 安装 followed by 了 or 的 describes what is already installed, so "安装了哪些软件" isn't held back as a
    // heavy operation.
    const QString heavyOperation = QString::fromUtf8(R"re(然后|并且|同时|深入|分析|修复|修改|删除|清理|写入|部署|重启|结束进程|安装(?!了|的)|\b(?:and|then|fix|edit|delete|install|restart|deploy|analy[sz]e)\b)re");
    const QString inspectionWord = QString::fromUtf8(R"re(查看|列出|看看|查一下|多少|几个|哪些|哪几个|是谁|被谁|谁在|占用|监听|还剩|开了|(?<![a-z])(?:list|show|check|which|what|how much|listening)(?![a-z]))re");
    const QString localAddress = localSubject4;
    const QString urlText = QString::fromUtf8(R"re(https?://[a-z0-9.:%_/?#=&+~@-]+)re");
    const QString macModel = QString::fromUtf8(R"re(\bmac\s+(mini|studio|pro|book)\b)re");

    const auto re = [](const QString& pattern) { return IcuRegex(pattern); };
    // value(i) gives an empty list past the end of needs, so parts without an entry, such as all
    // the conversation parts, are searched without a word check.
    const auto each = [](const QStringList& patterns, const QList<QStringList>& needs = {}) {
        std::vector<Part> compiled;
        for (qsizetype i = 0; i < patterns.size(); ++i)
            compiled.push_back(Part{IcuRegex(patterns.at(i)), needs.value(i)});
        return compiled;
    };
    // Has to cover each connecting word of multiStep. 并 stands for both 并 and 并且, as the shorter
    // form is contained in the longer.
    const QStringList multiStepNeeds{QStringLiteral("然后"), QStringLiteral("并"), QStringLiteral("再"),
                                     QStringLiteral("顺便"), QStringLiteral("顺手"), QStringLiteral("接着"),
                                     QStringLiteral("另外"), QStringLiteral("同时"), QStringLiteral("also"),
                                     QStringLiteral("then"), QStringLiteral("and please")};
    const QStringList timeWordNeeds{
        QStringLiteral("今天"), QStringLiteral("明天"), QStringLiteral("昨天"), QStringLiteral("最新"),
        QStringLiteral("当前"), QStringLiteral("现在"), QStringLiteral("近期"), QStringLiteral("最近"),
        QStringLiteral("这几天"), QStringLiteral("本周"), QStringLiteral("实时"), QStringLiteral("目前"),
        QStringLiteral("现任"), QStringLiteral("今日"), QStringLiteral("today"), QStringLiteral("tomorrow"),
        QStringLiteral("latest"), QStringLiteral("current"), QStringLiteral("recent"), QStringLiteral("this week"),
        QStringLiteral("now")};
    // The order has to be that of the members of Patterns. Only resumeRequest is given a case flag
    // here; the callers lowercase the text before testing it.
    return Patterns{
        re(officeFormats), re(artifactEdit), re(lookupExclusions), re(fileIntent), re(deliverableAction),
        re(execution), re(projectReference), re(inlineRewrite), re(translation), re(conversation),
        re(unitConversion), re(definition), re(restatement), re(complexRequest), re(localSubject),
        IcuRegex(resumeRequest, IcuRegex::CaseInsensitive), re(urlLike), re(multiStep), re(timeWord),
        re(liveTopic), re(liveQuestion), re(availability), re(portNumber), re(keepCodeRequest),
        re(whatIsQuestion), re(localContext), re(webSearch), re(recheckWord), re(greeting), re(arithmetic),
        re(nameBrainstorm), re(skipTests), re(creationVerb), re(howToQuestion), re(engineeringWork),
        re(automationWork), re(standaloneKind), re(lookupTopic), re(searchRequest), re(opinionLead),
        re(cityQuestion), re(shortAnswer), re(instructionLead), re(followUpFrame), re(timeSlot),
        re(currencyName), re(heavyOperation), re(inspectionWord), re(localAddress), re(urlText), re(macModel),
        re(localSubject2), each(localSubjectParts, localSubjectNeeds), each(executionRest, executionRestNeeds),
        each(conversationParts), Part{re(multiStep), multiStepNeeds}, Part{re(timeWord), timeWordNeeds},
    };
}

// The public methods all get their patterns here. The first call pays for compiling them, later
// calls share the same read-only set.
const Patterns& patterns()
{
    static const Patterns compiled = build();  // thread-safe once-only initialisation
    return compiled;
}

bool any(QStringView text, std::initializer_list<const IcuRegex*> list)
{
    for (const IcuRegex* pattern : list)
        if (pattern->contains(text))
            return true;
    return false;
}

// Whether any of the parts matches: the same as the alternation of them all.
bool anyPart(QStringView text, const std::vector<Part>& parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const Part& part) { return part.contains(text); });
}

// The deliverable action (an action verb within 100 characters of a deliverable), searched only where a verb
// stands: the search of the pattern tries each place of a long text in turn.
bool deliverableAction(QStringView text)
{
    // This list repeats the verbs of actionVerb in build(). A verb added only there would have no
    // effect here, because the pattern isn't searched unless one of these words is found.
    return keywords::containsAny(text, {"弄", "搞", "整", "排", "汇总", "统计", "导出", "另存", "存成", "存为", "存下来",
                                        "转成", "转换成", "做成", "合并", "拆分", "提取", "清洗", "拟", "写", "制作", "创建",
                                        "生成", "做", "改", "编辑", "加上", "增加", "开发", "实现"})
        && patterns().deliverableAction.contains(text);
}

// Whether the text speaks of a local subject (the alternatives of localSubject).
bool localSubject(QStringView text)
{
    const Patterns& p = patterns();
    if (anyPart(text, p.localSubjectParts))
        return true;
    // Stems are enough for this first check: "director" covers directory and directories, "os"
    // covers macos. The pattern then decides with its word limits, so "program" passes the check
    // through "ram" but still doesn't match.
    return keywords::containsAny(text, {"machine", "computer", "laptop", "mac", "os", "hostname", "uptime", "hardware",
                                        "cpu", "gpu", "disk", "memory", "ram", "battery", "port", "listening", "process",
                                        "pid", "ip", "network", "clipboard", "environment", "path", "terminal",
                                        "installed", "cli", "desktop", "documents", "downloads", "home directory",
                                        "director", "folder", "file", "project", "repo", "git", "commit", "chrome",
                                        "safari", "firefox", "browser", "tab", "app", "window"})
        && p.localSubjectWords.contains(text);
}

QString removing(const IcuRegex& pattern, const QString& text)
{
    return pattern.replaceAll(text, QString());
}

// A short text fit for a quick web lookup (s is trimmed and lowercased).
bool eligible(const QString& s, bool hasBoundDirectory)
{
    const Patterns& p = patterns();
    if (s.isEmpty() || text::longerThan(s, 220) || hasLineBreak(s))
        return false;
    if (p.resumeRequest.contains(text::trimmed(s)))
        return false;
    // Tested before links are replaced below: a link to localhost would turn into "网址" and its
    // local address would go unnoticed.
    if (any(s, {&p.localAddress, &p.complexRequest, &p.multiStep}))
        return false;
    // From here on a neutral copy is tested, so that harmless parts don't trigger the exclusions.
    // A web link becomes "网址", which urlLike doesn't match.
    QString v = p.urlText.replaceAll(s, QStringLiteral("网址"));
    // "mac" alone means the user's computer and is excluded, but "mac mini 多少钱" asks about a
    // product. It becomes "苹果产品 多少钱" and stays eligible.
    v = p.macModel.replaceAll(v, QStringLiteral("苹果产品"));
    // execution lists 打开 as an action. "官网能打开吗" only asks about availability, so it is tested as
    // "官网可用吗".
    v.replace(QStringLiteral("能打开"), QStringLiteral("可用"));
    if (any(v, {&p.urlLike, &p.execution, &p.projectReference, &p.lookupExclusions}))
        return false;
    // With a bound directory, words like 检查 or 重试 more likely concern the project than the web, so
    // they end eligibility there only.
    return !hasBoundDirectory || !p.recheckWord.contains(v);
}

// Tells whether a text asks for something to be looked up: a topic that suffices alone, a live
// topic joined with a time word, or an explicit search with an object after it.
bool fact(const QString& s)
{
    const Patterns& p = patterns();
    if (any(s, {&p.availability, &p.lookupTopic, &p.liveQuestion}))
        return true;
    if (p.timeWord.contains(s) && p.liveTopic.contains(s))
        return true;
    return p.searchRequest.contains(s);
}

// A short follow-up that only adds a detail (a city, a day, a currency) to an earlier lookup.
bool supplement(const QString& s, const TurnComplexity::CityTest& isCity)
{
    const Patterns& p = patterns();
    const QString a = heuristictext::trimChars(s, u"？?。!！ ");
    const QString b = removing(p.followUpFrame, a);
    // "上海市" is looked up as "上海"; a name without 市 is lowercased for the comparison.
    const QString name = b.endsWith(u'市') ? b.chopped(1) : b.toLower();
    // isCity may be empty; city names are then not recognised, and only the tests below can accept
    // the text.
    if (isCity && isCity(name))
        return true;
    if (p.timeSlot.contains(b) || p.currencyName.contains(b))
        return true;
    // Looks for 呢 in a, because followUpFrame has already removed it from b. The limit keeps
    // longer questions that merely end in 呢 from counting as a detail.
    return a.endsWith(u'呢') && text::graphemeCount(b) < 13;
}

}  // namespace

// Punctuation at the ends is trimmed first, so "你好！" is compared as "你好" and "12+30=?" as
// "12+30=", which the anchored patterns then match.
TurnComplexity::Weight TurnComplexity::classify(const QString& text, bool hasAttachments)
{
    const Patterns& p = patterns();
    const QString t = LoweredText::of(heuristictext::trimChars(text::trimmed(text), u"。.!！?？~～"));
    bool isShort = false;
    // The light weights are possible only for a single line of at most 180 characters without
    // attachments. Other text can come out as complexTask or standard only.
    if (!hasAttachments && !t.isEmpty() && !text::longerThan(t, 180) && !hasLineBreak(t)) {
        // Comes before complexRequest. The second list takes a rewrite or translation back out of
        // quickReply when it also asks for a file, a search or a further step.
        if (any(t, {&p.inlineRewrite, &p.translation, &p.nameBrainstorm})
            && !any(t, {&p.multiStep, &p.urlLike, &p.projectReference, &p.fileIntent, &p.deliverableAction,
                        &p.webSearch}))
            return quickReply;
        isShort = true;
    }
    // Tested whatever the length and with attachments too, so it has to stand before the return
    // for text that isn't short.
    if (p.complexRequest.contains(t))
        return complexTask;
    if (!isShort)
        return standard;
    if (any(t, {&p.greeting, &p.arithmetic, &p.unitConversion}))
        return quickReply;
    if (p.definition.contains(t) && !p.localContext.contains(t))
        return quickReply;
    return p.restatement.contains(t) ? contextualReply : standard;
}

// Runs from clear signs of work to clear signs of conversation. Text that matches none of them
// ends with true, so a request the patterns don't know gets tools rather than going without.
bool TurnComplexity::needsTools(const QString& text, bool hasAttachments, bool hasBoundDirectory)
{
    const Patterns& p = patterns();
    if (hasAttachments)
        return true;
    const QString t = lowerTrimmed(text);
    if (any(t, {&p.resumeRequest, &p.urlLike}) || p.multiStepPart.contains(t))
        return true;
    if (p.timeWordPart.contains(t) && p.liveTopic.contains(t))
        return true;
    if (any(t, {&p.liveQuestion, &p.availability, &p.portNumber}))
        return true;
    // Removed because "不要修改代码" contains 修改 and 代码 and would otherwise match the pattern for
    // editing code, the opposite of what was asked.
    const QString u = removing(p.keepCodeRequest, t);
    if (p.projectReference.contains(u) || deliverableAction(u))
        return true;
    // "什么是html" names a format without wanting a file; the question pattern lets it pass on to the
    // later tests, where it ends with false.
    if (p.fileIntent.contains(u) && !p.whatIsQuestion.contains(u))
        return true;
    // Has to follow the tests above, since an answer without tools is final here.
    if (classify(u, false) == quickReply)
        return false;
    // Separates the user's own machine from general knowledge: "端口被占用了吗" has the context word 占用
    // and needs tools, "什么是端口？" has none and is a plain question.
    if (localSubject(u)) {
        if (p.localContext.contains(u))
            return true;
        return !p.whatIsQuestion.contains(u);
    }
    if (p.whatIsQuestion.contains(u))
        return false;
    // The deliverable action, execution's first alternative, did not match above.
    if (p.webSearch.contains(u) || anyPart(u, p.executionRest))
        return true;
    // The recheck words count only with a bound directory, because without one there is no project
    // for them to refer to.
    if (hasBoundDirectory && p.recheckWord.contains(u))
        return true;
    return !anyPart(u, p.conversationParts);
}

// True for a short question about the state of the machine, with no sign of a change or of a
// second step. "安装了哪些软件" passes: 装了 is the local subject and 哪些 the inspection word.
bool TurnComplexity::isQuickInspection(const QString& text)
{
    const Patterns& p = patterns();
    const QString t = lowerTrimmed(text);
    if (text::longerThan(t, 120) || hasLineBreak(t))
        return false;
    // The joined pattern will do here, as the text is at most 120 characters long.
    if (!p.localSubject.contains(t))
        return false;
    if (any(t, {&p.complexRequest, &p.multiStep, &p.heavyOperation}))
        return false;
    return p.inspectionWord.contains(t);
}

bool TurnComplexity::requestsSkippingTests(const QString& text)
{
    // Not trimmed, as skipTests has no anchors and finds its phrase anywhere in the text.
    return patterns().skipTests.contains(LoweredText::of(text));
}

bool TurnComplexity::isStandaloneArtifactCreation(const QString& text, bool hasAttachments, bool hasBoundDirectory)
{
    const Patterns& p = patterns();
    if (hasAttachments)
        return false;
    const QString t = lowerTrimmed(text);
    if (!p.creationVerb.contains(t))
        return false;
    // Rules out office documents, changes to something made earlier and questions on how to make a
    // thing, though each may contain a creation verb.
    if (any(t, {&p.officeFormats, &p.artifactEdit, &p.howToQuestion}))
        return false;
    // "不用测试" contains 测试, which engineeringWork treats as project work. The phrase is removed for
    // those tests, while t keeps it for the last line.
    const QString u = removing(p.skipTests, t);
    if (any(u, {&p.engineeringWork, &p.automationWork}))
        return false;
    // In a bound directory the kind of artifact isn't enough: "做一个计时器" gives false there and true
    // without a directory. With "，不用测试" added it gives true in both cases.
    if (hasBoundDirectory) {
        if (p.projectReference.contains(u))
            return false;
    } else if (p.standaloneKind.contains(t)) {
        return true;
    }
    return p.skipTests.contains(t) || t.contains(QStringLiteral("直接生成"));
}

bool TurnComplexity::isLightweightLookup(const QString& text, const TurnMessages& recent, bool hasAttachments,
                                         bool hasBoundDirectory, const CityTest& isCity)
{
    const Patterns& p = patterns();
    if (hasAttachments)
        return false;
    const QString t = lowerTrimmed(text);
    // Only standard weight goes on: a greeting or sum needs no lookup, and a complex task needs
    // more than one.
    if (!eligible(t, hasBoundDirectory) || classify(t, false) != standard)
        return false;
    // "我觉得股价太高" names a lookup topic but states an opinion. A time word such as 今天 lifts this, as
    // the remark may then depend on live data.
    if (p.opinionLead.contains(t) && !p.timeWord.contains(t))
        return false;
    if (fact(t))
        return true;
    // True only when the latest message isn't the user's and asks for a city, so that a bare "上海"
    // can be read as the answer to it.
    const bool askedCity = !recent.isEmpty() && !recent.last().fromUser
        && p.cityQuestion.contains(recent.last().text.toLower());
    bool walk = false;
    // Tests for a bare short answer. The conversation pattern sends "那明天呢" to supplement()
    // instead, because it ends in 呢.
    if (p.shortAnswer.contains(t) && !p.conversation.contains(t) && !p.instructionLead.contains(t)) {
        if (askedCity)
            return true;
        if (recent.isEmpty())
            return false;
        walk = true;
    }
    if (!walk) {
        const bool c = supplement(t, isCity);
        // Both cases give false: askedCity can't be true without earlier messages, and otherwise c
        // is false.
        if (recent.isEmpty() || !c)
            return c && askedCity;
    }
    // Goes back through the user's messages until one is a lookup by itself. After "今天上海天气", the
    // follow-up "那明天呢" is accepted because the earlier text contains 天气.
    for (qsizetype i = recent.size() - 1; i >= 0; --i) {
        const TurnMessage& message = recent[i];
        if (!message.fromUser)
            continue;
        const QString s = lowerTrimmed(message.editableText);
        // The follow-up inherits its meaning from this message, so images, an attached text block
        // or an ineligible text here end the search with false.
        if (!eligible(s, hasBoundDirectory) || message.hasImages() || message.hasAttachedTextBlock())
            return false;
        if (fact(s))
            return true;
        // A message that is neither a lookup nor a further detail breaks the chain; a lookup from
        // before a change of subject isn't used.
        if (!supplement(s, isCity))
            return false;
    }
    // Reached when the history holds nothing but details. A bare short answer gets false here,
    // since with askedCity it would have returned above; a supplement may still get true.
    return askedCity;
}
