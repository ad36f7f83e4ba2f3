program Greeter;

{$mode objfpc}{$H+}

uses
  Greeting, Shout, Counter;

begin
  WriteLn(Shouted(GreetingFor('Lazarus')));
  WriteLn('a: ', CountOf('banana', 'a'));
end.
