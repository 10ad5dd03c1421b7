; ModuleID = 'EMPTY'
target datalayout = "e-p:64:64:64-i1:8:8-i8:8:8-i16:16:16-i32:32:32-i64:64:64-f32:32:32-f64:64:64-v64:64:64-v128:128:128-a0:0:64-s0:64:64-f80:128:128-n8:16:32:64-S128"
target triple = "x86_64-apple-darwin13.0.0"



define i32 @main() nounwind {
  %1 = alloca i32, align 4
  ret i32 0
}

@.str0 = private unnamed_addr constant [3 x i8] c"%d\00", align 1
@.str1 = private unnamed_addr constant [3 x i8] c"%f\00", align 1
@.str2 = private unnamed_addr constant [3 x i8] c"%s\00", align 1
@.str3 = private unnamed_addr constant [3 x i8] c"%c\00", align 1

declare i32 @printf(i8*, ...)
declare double @sqrt(double)
declare void @llvm.memcpy.p0i8.p0i8.i64(i8* nocapture, i8* nocapture, i64, i32, i1) nounwind
declare i8* @malloc(i64)
declare void @free(i8*)

@.ez.divzero = private unnamed_addr constant [43 x i8] c"Ez runtime error: integer division by zero\0A", align 1
@.ez.bound = private unnamed_addr constant [55 x i8] c"Ez runtime error: array index is not within its bounds\0A", align 1

declare i64 @write(i32, i8*, i64)
declare void @exit(i32) noreturn

define internal void @ez.stop(i8* %text, i64 %length) noreturn {
entry:
  %written = call i64 @write(i32 2, i8* %text, i64 %length)
  call void @exit(i32 1)
  unreachable
}

define internal i32 @ez.divi(i32 %x, i32 %y) {
entry:
  %zero = icmp eq i32 %x, 0
  br i1 %zero, label %none, label %checked
none:
  ret i32 0
checked:
  %byzero = icmp eq i32 %y, 0
  br i1 %byzero, label %stop, label %divide
stop:
  call void @ez.stop(i8* getelementptr inbounds ([43 x i8], [43 x i8]* @.ez.divzero, i32 0, i32 0), i64 43)
  unreachable
divide:
  %least = icmp eq i32 %x, -2147483648
  %minusone = icmp eq i32 %y, -1
  %wraps = and i1 %least, %minusone
  %divisor = select i1 %wraps, i32 1, i32 %y
  %quotient = sdiv i32 %x, %divisor
  ret i32 %quotient
}

define internal float @ez.divr(float %x, float %y) {
entry:
  %zero = fcmp oeq float %x, 0.0
  %quotient = fdiv float %x, %y
  %result = select i1 %zero, float %x, float %quotient
  ret float %result
}

define internal i64 @ez.bound(i32 %index, i32 %low, i32 %high) {
entry:
  %below = icmp slt i32 %index, %low
  %above = icmp sgt i32 %index, %high
  %outside = or i1 %below, %above
  br i1 %outside, label %stop, label %inside
stop:
  call void @ez.stop(i8* getelementptr inbounds ([55 x i8], [55 x i8]* @.ez.bound, i32 0, i32 0), i64 55)
  unreachable
inside:
  %offset = sub i32 %index, %low
  %wide = sext i32 %offset to i64
  ret i64 %wide
}

