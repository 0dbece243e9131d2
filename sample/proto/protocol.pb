
µ
client_net.protonet":
LoginReq
account (	Raccount
token (	Rtoken"x
LoginAck
code (Rcode
	player_id (RplayerId
nickname (	Rnickname
server_time (R
serverTime"7
HeroListReq
page (Rpage
count (Rcount"\
Hero
id (Rid
name (	Rname
level (Rlevel
template (	Rtemplate"0
HeroListAck!
heroes (2	.net.HeroRheroes"
Notice
text (	Rtext"*
PingReq
client_time (R
clientTime"K
PingAck
client_time (R
clientTime
server_time (R
serverTimebproto3