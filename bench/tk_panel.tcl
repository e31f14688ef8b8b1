# The yardstick for the start-up benchmark: the input panel's controls in Tk, at the same places,
# sizes, colours and fonts, drawn by wish. It is override-redirect, so it skips the window manager's
# round trips that the real panel waits for: a small head start for Tk.
wm withdraw .
wm overrideredirect . 1
wm geometry . 200x100+[expr {[winfo screenwidth .] - 200}]+[expr {[winfo screenheight .] - 140}]
wm resizable . 0 0
wm attributes . -alpha 0.6
. configure -background grey

canvas .canvas -background #111111 -highlightthickness 0
place .canvas -x 1 -y 1 -width 198 -height 98
entry .time -font {微软雅黑 10}
.time insert 0 [clock format [clock seconds] -format %H:%M:%S]
place .time -x 10 -y 10 -width 140 -height 20
label .timeLabel -text 时间 -foreground white -background #111111 -font {微软雅黑 12}
place .timeLabel -x 160 -y 9 -width 30 -height 20
entry .text -font {微软雅黑 10}
place .text -x 10 -y 40 -width 140 -height 20
label .textLabel -text 文本 -foreground white -background #111111 -font {微软雅黑 12}
place .textLabel -x 160 -y 39 -width 30 -height 20
button .start -text 开启线程 -foreground white -background #111111 -font {微软雅黑 11} -command {}
place .start -x 10 -y 69 -width 180 -height 25

menu .menu -tearoff 0
.menu add command -label 退出 -command exit
bind . <Button-3> {tk_popup .menu %X %Y}
wm deiconify .
